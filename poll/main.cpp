// TALLYKIN: the program. The emulated PC is put on the host, then the door
// runs; --help and --version are answered before the console is taken over.
#include <cstdio>
#include <string>

#include "door/door_start.h"
#include "poll/command_words.h"
#include "poll/door_log.h"
#include "poll/session.h"
#include "host/host_pc.h"

int main(int argc, char** argv) {
  if (int rc = doorCommandWord(argc, argv, stdout); rc >= 0) return rc;
  if (argc < 2) {
    std::fputs(doorUsage(), stderr);
    return 0;
  }
  const HostWords words = sortHostWords(argv + 2, argc - 2 < 2 ? argc - 2 : 2);
  chooseLineWord(words.line);
  int rc;
  {
    HostPc host;
    rc = tallykinMain(argc, argv);
  }
  // Written once the sysop's terminal is given back, so the line stays seen.
  if (rc != 0) {
    const std::string text = startFailureText(rc, argv[1], words.port, words.line);
    if (!text.empty()) std::fprintf(stderr, "tallykin: %s\n", text.c_str());
  }
  if (!doorLogFailure().empty()) std::fprintf(stderr, "tallykin: %s\n", doorLogFailure().c_str());
  return rc;
}
