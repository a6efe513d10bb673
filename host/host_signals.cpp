// Host signals and terminal modes. See host_signals.h.
#include "host/host_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "host/host_lines.h"
#include "pc/held_names.h"

namespace {

volatile sig_atomic_t breakRequested = 0;
volatile sig_atomic_t fullScreen = 0;
volatile sig_atomic_t stopSignal = 0;
termios savedTermios;
volatile sig_atomic_t termiosSaved = 0;

// Last resort on a crash: async-signal-safe calls only.
void fatalSignal(int sig) {
  if (fullScreen) {
    static const char reset[] = "\x1b[0m\x1b[?25h\x1b[?1049l\r\n";
    ssize_t ignored = write(STDOUT_FILENO, reset, sizeof reset - 1);
    (void)ignored;
  }
  if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  // The caller's line too, and no lock file left to block the other nodes.
  restoreHostLinesForCrash();
  removeHeldNamesNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void breakSignal(int sig) {
  stopSignal = sig;
  breakRequested = 1;
}

// A hang-up, or the BBS's SIGTERM, while a line is in use is that line lost
// (the watchdog ends the session at its next tick, with no modem hang-up
// sequence); with no line it is the sysop's Ctrl-Break. Some hosts kill the
// door a quarter of a second after SIGTERM.
void hangUpSignal(int sig) {
  stopSignal = sig;
  if (hostLinesTakeHangUp())
    hostLinesHangUp();
  else
    breakRequested = 1;
}

}  // namespace

void installHostSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = breakSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction hup = sa;
  hup.sa_handler = hangUpSignal;
  sigaction(SIGHUP, &hup, nullptr);
  sigaction(SIGTERM, &hup, nullptr);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction fatal;
  std::memset(&fatal, 0, sizeof fatal);
  fatal.sa_handler = fatalSignal;
  sigemptyset(&fatal.sa_mask);
  // Every signal whose default ends the process and that the door does not
  // use otherwise.
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM,
                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ})
    sigaction(s, &fatal, nullptr);
}

bool breakPending() { return breakRequested != 0; }

bool takeBreakRequest() {
  if (!breakRequested) return false;
  breakRequested = 0;
  return true;
}

int lastStopSignal() { return stopSignal; }

void saveTerminalModes() {
  if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved = 1;
}

void restoreTerminalModes() {
  if (termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

void setFullScreenActive(bool active) { fullScreen = active ? 1 : 0; }
