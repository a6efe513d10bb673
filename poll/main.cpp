// TALLYKIN: the program. The emulated PC is put on the host, then the door
// runs; --help and --version are answered before the console is taken over.
#include <cstdio>
#include <string>

#include "door/caller_info.h"
#include "door/door_start.h"
#include "door/door_words.h"
#include "poll/command_words.h"
#include "poll/door_log.h"
#include "poll/session.h"
#include "host/host_lines.h"
#include "host/host_pc.h"

namespace {
// The exit status when the caller's line could not be opened (README).
constexpr int EXIT_LINE_NOT_OPENED = 10;
}  // namespace

int main(int argc, char** argv) {
  if (int rc = doorCommandWord(argc, argv, stdout); rc >= 0) return rc;
  if (argc < 2) {
    std::fputs(doorUsage(), stderr);
    return 0;
  }
  const DoorWords words = readDoorWords(argv + 2, argc - 2);
  if (words.repeated) {
    std::fprintf(stderr, "tallykin: %s\n", repeatedWordText(words).c_str());
    return DOOR_BAD_PORT;
  }
  chooseLineWord(words.line);
  int rc;
  {
    HostPc host;
    rc = tallykinMain(argc, argv);
  }
  // Written once the sysop's terminal is given back, so the lines stay seen.
  for (const char* word : words.ignored) std::fprintf(stderr, "tallykin: %s\n", ignoredWordText(word).c_str());
  // The caller never reached the door: the line's own message is already on
  // standard error.
  if (rc == 0 && hostLineNotOpened()) rc = EXIT_LINE_NOT_OPENED;
  if (rc != 0 && rc != EXIT_LINE_NOT_OPENED) {
    const std::string text = startFailureText(rc, argv[1], words.port, words.line, words.ansi);
    if (!text.empty()) std::fprintf(stderr, "tallykin: %s\n", text.c_str());
  }
  if (!doorLogFailure().empty()) std::fprintf(stderr, "tallykin: %s\n", doorLogFailure().c_str());
  return rc;
}
