// --help and --version of the door.
#include "poll/command_words.h"

#include <cstring>

namespace {

// Answers two words of the command line with fixed texts and leaves other first arguments to the
// caller. The short text serves twice: doorUsage hands it out alone, and doorCommandWord writes it
// ahead of the longer one. Nothing is kept between calls, so the return value alone tells the
// caller whether to end or go on.
constexpr char USAGE[] =
    "usage: tallykin <drop file> [PORT:<hex address>:<irq> | PORT:F:<n>] [LINE:<line>]\n"
    "                [CHARSET:UTF8 | CHARSET:CP437] [ANSI:DETECT]\n"
    "       tallykin --help | --version\n";

// Begins with an empty line because it is written straight after USAGE; fputs adds no line end, so
// both texts carry their own.
constexpr char HELP[] =
    "\n"
    "A BBS door for opinion polls. The BBS starts it with the path of the drop\n"
    "file it wrote for the caller: PCBoard's system file (a path containing\n"
    "PCBOARD), DOOR.SYS, DORINFOx.DEF, CALLINFO.BBS, GENERIC.SYS, or a name ending\n"
    "in DOOR32.SYS (any case). The door keeps its files (tallykin.var, the *.qqq\n"
    "forms, answer and lock files, tallykin.dat) in the current directory.\n"
    "\n"
    "The words after the drop file come in any order, at most one of each kind:\n"
    "  PORT:<hex address>:<irq>  the caller's UART at another address, e.g. PORT:2E8:5\n"
    "  PORT:F:<n>                the caller's port through the FOSSIL driver, port n-1\n"
    "  LINE:<line>               the caller's line for this run: stdio, fd:<n>,\n"
    "                            telnet:<n>, telnet:stdio or a device path\n"
    "  CHARSET:UTF8              the caller's terminal speaks UTF-8 (CP437 the default)\n"
    "  ANSI:DETECT               ask the caller's terminal for ANSI (and UTF-8), whatever\n"
    "                            the drop file says\n"
    "A word of no such kind is named on standard error and ignored.\n"
    "\n"
    "Exit status: 0 after a session; 1 the drop file cannot be opened, 2 it is\n"
    "unusable, 3 its kind is unknown, 7 a bad or repeated port, line, charset or\n"
    "ANSI word, 8 no FOSSIL driver, 9 out of memory. See tallykin(1); the sysop's\n"
    "reports are tallykin-sysop(1).\n";

}  // namespace

const char* doorUsage() { return USAGE; }

int doorCommandWord(int argc, char** argv, std::FILE* out) {
  // argv[1] is read only when there is one: with argc 1 it is the null pointer, which strcmp must
  // not get.
  if (argc < 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, out);
    std::fputs(HELP, out);
    return 0;
  }
  // The whole word must match, case included, and only in first place: "--Version" gives -1.
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "tallykin %s\n", TALLYKIN_VERSION);
    return 0;
  }
  return -1;
}
