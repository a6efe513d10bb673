// Host backend: the system clock, poll(2) idling, and the glue that puts the
// host console and signals behind the PC. The terminal is given back on every
// way out (destructor, exit()) by restoreHost.
#include "terminal/platform/host/host_pc.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "terminal/platform/clock.h"
#include "terminal/platform/host/host_console.h"
#include "terminal/platform/host/host_lines.h"
#include "terminal/platform/host/host_signals.h"
#include "terminal/platform/pc.h"
#include "terminal/platform/serial_line.h"
#include "terminal/platform/system_clock.h"
#include "terminal/platform/video.h"

namespace {

bool restored = true;

void restoreHost() {
  if (restored) return;
  restored = true;
  stopHostConsole();
  restoreTerminalModes();
  reportHostLineFailures();
  dumpScreen();
}

class HostBackend : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  bool readKey(uint16_t& key) override { return decodeKey(key); }
  void idle(uint64_t untilMs) override {
    SerialLine* line = lineInUse();
    if (line) line->flush();  // what the caller is owed goes out before the door sleeps
    uint64_t now = monotonicMs();
    if (untilMs <= now || breakPending()) return;
    if (line && line->inputWaiting()) return;
    pollfd fds[2];
    int count = 0;
    if (hostConsoleActive()) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    int lineSlot = -1;
    if (line && line->pollDescriptor() >= 0) {
      lineSlot = count;
      fds[count++] = pollfd{line->pollDescriptor(), line->pollEvents(), 0};
    }
    int timeout = static_cast<int>(untilMs - now);
    if (count) {
      if (poll(fds, static_cast<nfds_t>(count), timeout) > 0 && lineSlot >= 0) line->polled(fds[lineSlot].revents);
    } else {
      timespec ts{timeout / 1000, (timeout % 1000) * 1000000L};
      nanosleep(&ts, nullptr);  // a signal ends it early, as it should
    }
  }
  void present(const VideoGrid& grid) override { drawGrid(grid); }
  bool takeBreak() override {
    return takeBreakRequest();
  }
  SerialLine* serialLineFor(int comNumber) override { return hostLineFor(comNumber); }
};

HostBackend hostBackend;

}  // namespace

HostPc::HostPc() {
  restored = false;
  installHostSignals();
  if (!hostLinesUseStdio()) startHostConsole();  // with the caller on stdio the console stays headless
  std::atexit(restoreHost);
  setPcBackend(&hostBackend);
  resetPc();
}

HostPc::~HostPc() {
  presentScreen();
  restoreHost();
  setPcBackend(nullptr);
}
