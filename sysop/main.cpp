// tallykin-sysop: the program. Files and clock need no console, so the PC's
// headless default serves; the locale decides how plain text is shown.
#include <signal.h>

#include <clocale>
#include <initializer_list>
#include <cstring>

#include "pc/held_names.h"
#include "sysop/command_line.h"

namespace {

// Ctrl-C, a hang-up or the system's SIGTERM in the middle of a check: the
// lock the tool holds goes with it, or every node would meet it.
void stopSignal(int sig) {
  removeHeldNamesNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = stopSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
  return sysopMain(argc, argv);
}
