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
#include "terminal/platform/host/host_signals.h"
#include "terminal/platform/pc.h"
#include "terminal/platform/system_clock.h"
#include "terminal/platform/video.h"

namespace {

bool restored = true;

void restoreHost() {
  if (restored) return;
  restored = true;
  stopHostConsole();
  restoreTerminalModes();
  dumpScreen();
}

class HostBackend : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  bool readKey(uint16_t& key) override { return decodeKey(key); }
  void idle(uint64_t untilMs) override {
    uint64_t now = monotonicMs();
    if (untilMs <= now || breakPending()) return;
    pollfd fds[1];
    int count = 0;
    if (hostConsoleActive()) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    int timeout = static_cast<int>(untilMs - now);
    if (count)
      poll(fds, static_cast<nfds_t>(count), timeout);
    else {
      timespec ts{timeout / 1000, (timeout % 1000) * 1000000L};
      nanosleep(&ts, nullptr);  // a signal ends it early, as it should
    }
  }
  void present(const VideoGrid& grid) override { drawGrid(grid); }
  bool takeBreak() override {
    return takeBreakRequest();
  }
  bool runProgram(const char* path) override { return runOnHostTerminal(path); }
};

HostBackend hostBackend;

}  // namespace

HostPc::HostPc() {
  restored = false;
  installHostSignals();
  startHostConsole();
  std::atexit(restoreHost);
  setPcBackend(&hostBackend);
  resetPc();
}

HostPc::~HostPc() {
  presentScreen();
  restoreHost();
  setPcBackend(nullptr);
}
