// tallykin-sysop's command line.
#include "sysop/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "poll/form_rules.h"
#include "poll/forms.h"
#include "poll/settings.h"
#include "sysop/archive.h"
#include "sysop/check.h"
#include "sysop/locks.h"
#include "sysop/log_view.h"
#include "sysop/results_formats.h"
#include "sysop/results_report.h"
#include "sysop/shared_probe.h"
#include "pc/files.h"
#include "pc/replace_file.h"

namespace {

// Turns the arguments into one call of a report or maintenance routine and its result into an exit
// status. sysopMain wraps runCommand, which notes the starting directory, applies -C, and hands
// the words after the command to results, locks, archive, showLog or the checks. Because -C
// changes the process's directory, forms, archives and settings are then looked up there, while -o
// names are joined to the noted start. Errors go to standard error through usageError (2) or
// failure (1), so standard output carries only what was asked for.
constexpr char PROGRAM[] = "tallykin-sysop";

// Printed after the message of every usageError and ahead of HELP for --help, so a new option
// belongs in both texts.
constexpr char USAGE[] =
    "usage: tallykin-sysop [-C DIR] results [FORM...] [--format text|ansi|csv|json|html] [-o FILE]\n"
    "       tallykin-sysop [-C DIR] results [FORM] --answers ARCHIVE [--format ...] [-o FILE]\n"
    "       tallykin-sysop [-C DIR] check\n"
    "       tallykin-sysop check --shared DIR\n"
    "       tallykin-sysop [-C DIR] locks [--clear-older-than SECONDS]\n"
    "       tallykin-sysop [-C DIR] archive FORM | --list\n"
    "       tallykin-sysop [-C DIR] log [--since YYYY-MM-DD]\n"
    "       tallykin-sysop --help | --version\n";

constexpr char HELP[] =
    "Reports on a TALLYKIN door directory (the current one, or DIR after -C).\n"
    "\n"
    "  results   the tallied answers of every form the door lists, or of the\n"
    "            FORMs named (FORM1 or FORM1.QQQ), with the callers who answered\n"
    "            and the dates of the first and the last answer\n"
    "    --format text   plain text in the terminal's character set (default)\n"
    "             ansi   an 80-column bulletin with the door's colours (CP437)\n"
    "             csv    one row per choice (UTF-8)\n"
    "             json   one document (UTF-8)\n"
    "             html   one self-contained page (UTF-8)\n"
    "    -o FILE  write to FILE (replaced whole, never left half-written)\n"
    "    --answers ARCHIVE  the answers of an archive (FORM1.LCK.2026-12-26)\n"
    "             instead of the form's own; FORM is then the archive's form\n"
    "             unless named\n"
    "\n"
    "  check     reads tallykin.var, every form, the answer files and tallykin.dat\n"
    "            as the door would and reports, one line each with file and line,\n"
    "            what the door would ignore, cut, pass over or trip on; exit\n"
    "            status 0 clean, 1 warnings, 2 errors\n"
    "    --shared DIR  run at once on two machines against one shared folder:\n"
    "            tells whether exclusive create, locks, overwrites and appends\n"
    "            are seen across the machines as the door's nodes need; exit\n"
    "            status 0 safe, 1 not finished, 2 unsafe\n"
    "\n"
    "  locks     lists the lock files (FORMn.SEM, tallykin.lck) with their age;\n"
    "    --clear-older-than SECONDS  removes those older than that, left by a\n"
    "            node that died (a live node holds a lock for milliseconds)\n"
    "\n"
    "  archive   moves a form's answers aside, under its lock, to a dated file\n"
    "            (FORM1.LCK.2026-12-26) that results --answers still reads; the\n"
    "            form starts afresh for every caller\n"
    "    --list  the archives of the folder\n"
    "\n"
    "  log       the door's log (tallykin.log, or #LogFile of tallykin.var)\n"
    "    --since YYYY-MM-DD  only the lines from that day on\n"
    "\n"
    "Answer files are read under the door's own lock files, so the tool can\n"
    "run while callers are on line. Only archive and locks change anything.\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 output not written.\n";

// Given by sysopMain when standard output fails, in place of the command's own status. A -o file
// that cannot be written ends in failure, with status 1.
constexpr int OUTPUT_FAILED_STATUS = 3;

// Returns the status so that callers can report and leave in one statement; failure works the same
// way.
int usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s", PROGRAM, message.c_str(), USAGE);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return 1;
}

// The whole text in place of path's, as the door replaces a file, so a BBS
// showing the bulletin never reads half of it (pc/replace_file.h).
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The process number keeps two runs that write the same file from sharing a temporary: for
  // /srv/out.txt and process 812 the name is .out.txt.812.new.
  std::string temporary = "." + base + "." + std::to_string(getpid()) + ".new";
  // Cleared so that an error left by an earlier call is not given as the reason; if the
  // replacement fails without setting errno, EIO is reported.
  errno = 0;
  if (replaceFile(path.c_str(), temporary.c_str(), text, IfMissing::Create)) return true;
  error = path + ": " + std::strerror(errno ? errno : EIO);
  return false;
}

// An empty path means standard output. It is flushed here because a full disk may show only when
// the buffer is written out, after fwrite has reported success.
bool writeOut(const std::string& outputPath, const std::string& text, std::string& error) {
  if (!outputPath.empty()) return writeWhole(outputPath, text, error);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    error = "standard output: write failed";
    return false;
  }
  return true;
}

// The directory's own spelling of a form given as FORM1, form1.qqq or, for a
// name with dots of its own, poll.2025.
bool findForm(const std::string& given, std::string& fileName) {
  // The name goes to dosFindFiles as a pattern, so wildcards would match other forms, and slashes
  // would lead out of the door directory.
  if (given.empty() || given.find_first_of("*?/\\") != std::string::npos) return false;
  // Only a .qqq ending counts as the extension: poll.2025 is looked up as poll.2025.qqq, and
  // form1.qqq as it stands.
  bool hasExtension = given.size() > 4 && strcasecmp(given.c_str() + given.size() - 4, ".qqq") == 0;
  std::vector<std::string> found = dosFindFiles((hasExtension ? given : given + ".qqq").c_str());
  if (found.empty()) return false;
  fileName = found.front();
  return true;
}

// Works in three stages: read all arguments, gather every form, then write once. A bad argument,
// an unknown form or a held lock therefore leaves an existing output file untouched.
int results(const std::vector<std::string>& args, const std::string& outputBase) {
  ResultsFormat format = ResultsFormat::Text;
  std::string output, archive;
  std::vector<std::string> named;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--answers") {
      if (i + 1 == args.size() || args[i + 1].empty()) return usageError("--answers needs a file name");
      archive = args[++i];
      continue;
    }
    if (a == "--format" || a == "-o") {
      if (i + 1 == args.size()) return usageError(a + " needs a value");
      // Moving i on does not change a, which stays bound to the option, so the tests below still
      // see --format or -o while value holds the next word.
      value = args[++i];
    } else if (a.rfind("--format=", 0) == 0) {
      // Nine is the length of "--format=". With nothing after it the value is empty, and
      // parseResultsFormat decides on that.
      value = a.substr(9);
    }
    if (a == "--format" || a.rfind("--format=", 0) == 0) {
      if (!parseResultsFormat(value, format)) return usageError("unknown format '" + value + "'");
    } else if (a == "-o") {
      if (value.empty()) return usageError("-o needs a file name");
      output = value[0] == '/' ? value : outputBase + value;
    } else if (!a.empty() && a[0] == '-') {
      return usageError("unknown option '" + a + "'");
    } else {
      named.push_back(a);
    }
  }

  if (!archive.empty()) {
    if (named.size() > 1) return usageError("--answers takes one form");
    // Looked up in the door directory, unlike the -o name.
    if (!dosFileExists(archive.c_str())) return failure("no answer file " + archive + " here");
    if (named.empty()) {
      std::string answers = archivedAnswersName(archive);
      if (answers.empty()) return usageError("name the form of " + archive);
      // Drops the four characters of the extension, so FORM1.LCK becomes FORM1, which then passes
      // through findForm like a name the user typed.
      named.push_back(answers.substr(0, answers.size() - 4));
    }
  }
  std::vector<std::string> forms;
  // Without names only the forms the door lists are reported; a form it passes over can still be
  // had by naming it.
  if (named.empty()) forms = formFileNames();
  for (const std::string& given : named) {
    std::string fileName;
    if (!findForm(given, fileName)) return failure("no form " + given + " here");
    forms.push_back(fileName);
  }

  // Fills the shared settings, which formatResults receives below, so it has to run before the
  // output is made.
  readSettings();
  std::vector<FormResults> gathered;
  for (const std::string& fileName : forms) {
    FormResults form;
    // Any result but 0 ends the whole command, so a report never appears with one of its forms
    // left out.
    if (readFormResults(fileName, form, SYSOP_LOCK_TRIES, archive) != 0) {
      char formBase[FORM_NAME_MAX + 1];
      formBaseOf(fileName.c_str(), formBase);
      return failure(std::string(formBase) + ".SEM stayed locked; nothing was written (see the lock files)");
    }
    gathered.push_back(std::move(form));
  }
  std::string error;
  if (!writeOut(output, formatResults(format, gathered, settings), error)) return failure(error);
  return 0;
}

int locks(const std::vector<std::string>& args) {
  // -1 stands for no clearing; 0 is a valid age, so it cannot serve as that mark. When the option
  // is repeated, the last one wins.
  int64_t olderThan = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--clear-older-than") {
      if (i + 1 == args.size()) return usageError("--clear-older-than needs a number of seconds");
      value = args[++i];
    } else if (args[i].rfind("--clear-older-than=", 0) == 0) {
      value = args[i].substr(19);
    } else {
      return usageError("unknown argument '" + args[i] + "'");
    }
    char* end = nullptr;
    errno = 0;
    // An empty value or a leading minus gives -1 without calling strtoll. end is then still null,
    // so n < 0 must be tested before *end is read.
    long long n = value.empty() || value[0] == '-' ? -1 : std::strtoll(value.c_str(), &end, 10);
    // Trailing text as in 60s leaves end on the s, and a number too large for long long sets
    // errno, which is why errno is cleared just before.
    if (n < 0 || errno != 0 || *end != '\0') return usageError("'" + value + "' is not a number of seconds");
    olderThan = n;
  }
  return runLocks(olderThan, stdout);
}

int archive(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--list") return listArchives(stdout);
  // --list beside a form name fails here as well, since exactly one argument is allowed.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return usageError("archive takes one FORM, or --list");
  std::string fileName;
  if (!findForm(args[0], fileName)) return failure("no form " + args[0] + " here");
  return archiveForm(fileName, SYSOP_LOCK_TRIES, stdout, stderr);
}

// Prints the door's log, from a given day on or, with since left empty, without that limit.
int showLog(const std::vector<std::string>& args) {
  std::string since;
  for (size_t i = 0; i < args.size(); ++i) {
    // A --since with no word after it matches neither branch and ends in the usage error.
    if (args[i] == "--since" && i + 1 < args.size())
      since = args[++i];
    else if (args[i].rfind("--since=", 0) == 0)
      since = args[i].substr(8);
    else
      return usageError("log takes only --since YYYY-MM-DD");
    DayStamp day;
    if (!parseCloseDate(since.c_str(), day)) return usageError("'" + since + "' is not a date (YYYY-MM-DD)");
    // Rewritten from the parsed day, so printDoorLog gets one spelling of the date however it was
    // typed.
    since = dateText(day);
  }
  return printDoorLog(since, stdout, stderr);
}

}  // namespace

namespace {

int runCommand(int argc, char** argv) {
  // A program can be started with argc 0; then there is no program name to skip, and the list is
  // simply empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string outputBase;  // relative output names are the caller's, not DIR's
  char here[4096];
  // Has to come before -C is handled, as chdir changes what getcwd returns. If getcwd fails the
  // base stays empty, and relative output names follow the current directory.
  if (getcwd(here, sizeof here)) outputBase = std::string(here) + "/";

  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      std::fputs("\n", stdout);
      std::fputs(HELP, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s %s\n", PROGRAM, TALLYKIN_VERSION);
      return 0;
    }
    if (a == "-C") {
      if (i + 1 == args.size()) return usageError("-C needs a directory");
      const std::string& dir = args[++i];
      // Takes effect at once, so a second relative -C starts from the first one's directory.
      if (chdir(dir.c_str()) != 0) return failure(dir + ": " + std::strerror(errno));
      continue;
    }
    if (!a.empty() && a[0] == '-') return usageError("unknown option '" + a + "'");
    // The first word that is no option is the command. Options after it belong to that command, so
    // "results --help" is refused by results as unknown.
    break;
  }
  if (i == args.size()) return usageError("no command given");
  std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  // Each command's return value becomes the exit status, unless sysopMain finds standard output
  // broken.
  if (command == "results") return results(rest, outputBase);
  if (command == "locks") return locks(rest);
  if (command == "archive") return archive(rest);
  if (command == "log") return showLog(rest);
  if (command == "check") {
    // --shared is recognised only as the first word after check and takes exactly one folder; the
    // plain check takes no words at all.
    if (!rest.empty() && rest[0] == "--shared") {
      if (rest.size() != 2) return usageError("--shared needs one folder");
      return runSharedProbe(rest[1], stdout);
    }
    if (!rest.empty()) return usageError("check takes no arguments but --shared DIR");
    return runCheck(stdout);
  }
  return usageError("unknown command '" + command + "'");
}

}  // namespace

// Flushes before it tests, since buffered text may not have been written yet. ferror also
// remembers a failure from earlier in the run, so the status is 3 even if the last flush succeeds.
int sysopMain(int argc, char** argv) {
  int status = runCommand(argc, argv);
  // A report that did not reach its reader (a full disk, a closed pipe) is
  // no success, whatever it said.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: standard output: write failed\n", PROGRAM);
    return OUTPUT_FAILED_STATUS;
  }
  return status;
}
