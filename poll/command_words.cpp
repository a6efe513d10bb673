// --help and --version of the door.
#include "poll/command_words.h"

#include <cstring>

namespace {

constexpr char USAGE[] =
    "usage: tallykin <drop file> [PORT:<hex address>:<irq> | PORT:F:<n>]\n"
    "       tallykin --help | --version\n";

constexpr char HELP[] =
    "\n"
    "A BBS door for opinion polls. The BBS starts it with the path of the drop\n"
    "file it wrote for the caller (PCBoard's system file, DOOR.SYS, DORINFOx.DEF,\n"
    "CALLINFO.BBS or GENERIC.SYS); the door keeps its files (tallykin.var, the\n"
    "*.qqq forms, answer and lock files, tallykin.dat) in the current directory.\n"
    "Exit status: 0 after a session; 1 the drop file cannot be opened, 2 it is\n"
    "unusable, 3 its kind is unknown, 7 a bad port option, 8 no FOSSIL driver,\n"
    "9 out of memory. See tallykin(1); the sysop's reports are tallykin-sysop(1).\n";

}  // namespace

const char* doorUsage() { return USAGE; }

int doorCommandWord(int argc, char** argv, std::FILE* out) {
  if (argc < 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, out);
    std::fputs(HELP, out);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "tallykin %s\n", TALLYKIN_VERSION);
    return 0;
  }
  return -1;
}
