// TALLYKIN: the program. The emulated PC is put on the host, then the door runs.
#include <cstdio>

#include "door/door_start.h"
#include "poll/session.h"
#include "terminal/platform/host/host_pc.h"

namespace {

const char USAGE[] =
    "usage: tallykin <drop file> [PORT:<hex address>:<irq> | PORT:F:<n>]\n"
    "  <drop file>: PCBoard's system file (a path containing PCBOARD), DOOR.SYS,\n"
    "  DORINFOx.DEF, CALLINFO.BBS or GENERIC.SYS, as the BBS wrote it for the caller.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(USAGE, stderr);
    return 0;
  }
  int rc;
  {
    HostPc host;
    rc = tallykinMain(argc, argv);
  }
  // Written once the sysop's terminal is given back, so the line stays seen.
  if (rc != 0) std::fprintf(stderr, "tallykin: %s\n", startFailureText(rc, argv[1], argc == 3 ? argv[2] : nullptr).c_str());
  return rc;
}
