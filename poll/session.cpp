// Entry and session flow.
#include "poll/session.h"

#include <cstdlib>
#include <cstring>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "poll/terminal.h"
#include "poll/title.h"
#include "terminal/output.h"

int16_t sessionOpen;
char dropDirectory[DROP_DIRECTORY_MAX + 1];

namespace {
bool exitHookRegistered = false;
}

void exitHook() {
  if (sessionOpen != 1) return;
  sessionOpen = 0;
  doorExit();
}

void rememberDropDirectory(const char* dropPath) {
  // Everything up to the last directory separator, or the drive alone.
  // Host behaviour: "/" separates directories as well as "\".
  const char* end = nullptr;
  for (const char* p = dropPath; *p; ++p)
    if (*p == '\\' || *p == '/') end = p + 1;
  if (!end && dropPath[0] && dropPath[1] == ':') end = dropPath + 2;
  size_t length = end ? static_cast<size_t>(end - dropPath) : 0;
  if (length > DROP_DIRECTORY_MAX) length = DROP_DIRECTORY_MAX;
  std::memcpy(dropDirectory, dropPath, length);
  dropDirectory[length] = '\0';
}

void runSession() { showTitle(); }

int tallykinMain(int argc, char** argv) {
  hangUpOnCarrierLoss = 1;
  // The tick watchdog's inactivity limits (2 minutes to the warning, 3 to the
  // disconnection) are set here once the watchdog exists.
  if (argc < 2) return 0;
  int rc = doorStart(argv[1], argc == 3 ? argv[2] : nullptr);
  if (rc != 0) {
    sessionOpen = 0;
    return rc;
  }
  sessionOpen = 1;
  if (!exitHookRegistered) {
    std::atexit(exitHook);
    exitHookRegistered = true;
  }
  rememberDropDirectory(argv[1]);
  runSession();

  newLine();
  printText("TALLYKIN  opinion polls for your board, one key per answer.");
  newLine();
  printText("Thanks for taking part: your answers count in every tally.");
  newLine();

  sessionOpen = 0;
  doorExit();
  return 0;
}

void resetSession() {
  sessionOpen = 0;
  dropDirectory[0] = '\0';
}
