// Host backend: the system clock, idling on the keyboard and the line, and the glue that puts the
// host console and signals behind the PC. The terminal is given back on every
// way out (destructor, exit()) by restoreHost.
#include "host/host_pc.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "pc/clock.h"
#include "host/host_console.h"
#include "host/host_lines.h"
#include "host/host_signals.h"
#include "host/host_wait.h"
#include "pc/pc.h"
#include "pc/serial_line.h"
#include "pc/system_clock.h"
#include "pc/video.h"

namespace {

bool restored = true;
bool consoleDecided = false;

// The sysop's console takes the terminal at the door's first look at the
// screen or the keyboard rather than at program start: by then the door has
// read its drop file and opened the caller's line, and a line that turns out
// to be this very terminal (a BBS handing the connection over as standard
// input and output and naming it in DOOR32.SYS) keeps the console off it. A
// start that fails before that leaves the terminal untouched.
void decideConsole() {
  if (consoleDecided) return;
  consoleDecided = true;
  if (!hostLinesUseStdio() && !hostLineOnConsoleTerminal()) startHostConsole();
}

void restoreHost() {
  if (restored) return;
  restored = true;
  stopHostConsole();
  restoreTerminalModes();
  reportHostLineFailures();
  dumpScreen();
}

// How long the sysop's shell waits for the door's notice to reach the caller.
constexpr uint64_t SHELL_NOTICE_MS = 1000;

void serveLineWhileAway();

class HostBackend : public PcBackend {
 public:
  uint64_t monotonicMs() override { return systemMonotonicMs(); }
  void wallClock(DosDate& date, DosTime& time) override { systemWallClock(date, time); }
  // The terminal is asked for a key only when one may be there: after the
  // idle wait saw the keyboard ready (then it is read without a poll first)
  // or was cut short, or while the last ask left bytes held or did not empty
  // the terminal. A door waiting at a prompt then makes one wait per tick and
  // nothing else, and a key typed costs one read.
  bool readKey(uint16_t& key) override {
    decideConsole();
    takeHostResize();  // a resize may come while no key is expected
    if (!keysMayWait_) return false;
    bool drained = false;
    if (decodeKey(key, keysReadable_, drained)) {
      keysReadable_ = false;
      // The terminal gave all it had and no further key is held: the next
      // ask would only learn that again. A key typed meanwhile wakes the
      // idle wait at once.
      if (drained && !hostKeyPartial()) keysMayWait_ = false;
      return true;
    }
    keysReadable_ = false;
    // Nothing buffered and the terminal has none; a lone Esc waiting for the
    // rest of a sequence is asked about again after the short wait.
    keysMayWait_ = hostKeyPartial();
    return false;
  }
  void idle(uint64_t untilMs) override {
    decideConsole();
    SerialLine* line = lineInUse();
    if (line) {
      settleDevices();
      line->flush();  // what the caller is owed goes out before the door sleeps
    }
    // A lone Esc is told from the start of a key sequence after a tick, and a
    // hang-up is taken at the next tick, before the host ends the process: a
    // longer wait for a key would hold either back.
    if (hostKeyPartial() || hostLinesHangUpSignalled()) untilMs = std::min(untilMs, nextTickDueMs());
    uint64_t now = monotonicMs();
    if (untilMs <= now || breakPending()) return;
    if (line && line->inputWaiting()) return;
    pollfd fds[2];
    int count = 0;
    // A key already known to wait does not end a delay: the wait sleeps on.
    bool watchKeys = hostConsoleActive() && !keysMayWait_;
    if (watchKeys) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    // The caller's line wakes the door too, within a millisecond of a byte.
    int lineSlot = -1;
    int lineFd = line ? line->pollDescriptor() : -1;
    if (lineFd >= 0) {
      lineSlot = count;
      fds[count++] = pollfd{lineFd, line->pollEvents(), 0};
    }
    // A line given back closes its descriptor, and the number may come back
    // for another file: the wait's set starts again whenever the line changes.
    if (line != waitLine_ || lineFd != waitLineFd_) {
      wait_.forget();
      waitLine_ = line;
      waitLineFd_ = lineFd;
    }
    int timeout = static_cast<int>(untilMs - now);
    // Without descriptors this is a plain sleep; a signal (Ctrl-C, a resize)
    // ends it early, and then the keyboard is asked again, as it should be.
    int ready = wait_.wait(fds, count, timeout);
    if (ready < 0 || (watchKeys && fds[0].revents != 0)) keysMayWait_ = true;
    keysReadable_ = ready > 0 && watchKeys && (fds[0].revents & POLLIN);
    if (lineSlot >= 0) line->polled(ready > 0 ? fds[lineSlot].revents : 0);
  }
  void present(const VideoGrid& grid) override {
    decideConsole();
    drawGrid(grid);
  }
  bool takeBreak() override {
    return takeBreakRequest();
  }
  SerialLine* serialLineFor(int comNumber) override { return hostLineFor(comNumber); }
  // The keyboard is watched as in the idle wait, so that the sysop's keys
  // are seen at once while output waits for a caller who reads slowly.
  void awaitLineRoom(SerialLine& line, uint64_t untilMs) override {
    bool watchKeys = hostConsoleActive() && !keysMayWait_;
    if (line.awaitRoom(untilMs, watchKeys ? STDIN_FILENO : -1)) keysMayWait_ = true;
  }
  bool lineHangUpSignalled() override { return hostLinesHangUpSignalled(); }
  const char* stopSignalName() override {
    switch (lastStopSignal()) {
      case SIGINT: return "SIGINT";
      case SIGTERM: return "SIGTERM";
      case SIGHUP: return "SIGHUP";
      default: return nullptr;
    }
  }
  // The sysop's shell. On the PC the serial interrupt went on sending while
  // the command processor ran; here the door's one thread waits for the
  // program, so it serves the caller's line itself meanwhile: first what
  // the door has queued (its notice) goes out, for a second at most (a
  // caller who does not read does not hold the shell back), then, while the
  // program runs, the line goes on being served a tick at a time, so queued
  // output drains and a hang-up is seen when the shell ends. The terminal is
  // the program's: no key is read, nothing drawn.
  bool runProgram(const char* path) override {
    decideConsole();
    keysReadable_ = false;  // the program may read what the wait saw
    if (SerialLine* line = lineInUse()) {
      uint64_t end = monotonicMs() + SHELL_NOTICE_MS;
      for (;;) {
        serveLine(nextTickDueMs());
        if (!line->outputHeld() || monotonicMs() >= end) break;
      }
    }
    bool started = runOnHostTerminal(path, videoGrid, serveLineWhileAway);
    keysMayWait_ = true;  // what the program left unread on the terminal
    return started;
  }

  // One turn of the line alone: what the UART holds goes out, the line is
  // waited on (input, room) until `untilMs`, and what fell due meanwhile is
  // taken (the serial interrupt's work; the suspended watchdog counts nothing).
  void serveLine(uint64_t untilMs) {
    SerialLine* line = lineInUse();
    if (line) {
      settleDevices();
      line->flush();
    }
    int fd = line ? line->pollDescriptor() : -1;
    uint64_t now = monotonicMs();
    pollfd p{fd, fd >= 0 ? line->pollEvents() : static_cast<short>(0), 0};
    int ready = poll(&p, fd >= 0 ? 1 : 0, untilMs > now ? static_cast<int>(untilMs - now) : 0);
    if (fd >= 0) line->polled(ready > 0 ? p.revents : 0);
    deliveryPointAfterWait();
  }

 private:
  bool keysMayWait_ = true;
  // The idle wait saw bytes on the keyboard: they can be read without asking.
  bool keysReadable_ = false;
  HostWait wait_;
  SerialLine* waitLine_ = nullptr;
  int waitLineFd_ = -1;
};

HostBackend hostBackend;

void serveLineWhileAway() { hostBackend.serveLine(nextTickDueMs()); }

}  // namespace

HostPc::HostPc() {
  restored = false;
  consoleDecided = false;
  installHostSignals();
  std::atexit(restoreHost);
  setPcBackend(&hostBackend);
  resetPc();
}

HostPc::~HostPc() {
  if (hostConsoleActive()) presentScreen();  // a console never started stays so
  restoreHost();
  setPcBackend(nullptr);
}
