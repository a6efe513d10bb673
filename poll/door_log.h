// The door's log: one line per event of a session, appended to a text file in
// the door's folder for the sysop to read in the morning.
//
// The file is tallykin.log unless tallykin.var says otherwise:
//   #LogFile:nodes.log     another file (a path; relative to the door's folder)
//   #LogFile:off           no log at all (also "none")
// A missing or empty key keeps tallykin.log.
//
// A line, in UTF-8, ending with LF:
//   2026-12-26 08:30:12 node 1 EVENT key=value key="text with blanks" ...
// the date and time of the door's clock, the node from the drop file ("-"
// when it has none, or before it is read), one event word, then its facts.
// Event words (one each, so `grep ' lock-busy ' tallykin.log` finds them):
//   start             caller, drop file kind, line, connect speed
//   start-failed      status and the reason the door could not start
//   answer            a form answered: first answer or edit, credit earned
//   refuse            a form not answered: why
//   credit            minutes granted and where they went (or why nowhere)
//   lock-busy         a lock file that could not be taken, with its age and maker
//   file-error        a data file the door could not read or write
//   carrier-lost, keyboard-timeout, time-expired, sysop-return
//   signal            the host signal that asked the door to stop
//   exit              the exit status
// Quoted texts have '"' and control bytes replaced by '?'.
//
// Each line is one write to a file opened with O_APPEND, so nodes logging
// at the same moment never mix within a line. A log that cannot be written
// (a full disk, a folder the door may not write) never stops or slows the
// session: the line is dropped, and the first failure is kept for
// doorLogFailure, which the program writes once on standard error when it
// gives the terminal back. Main flow only.
#pragma once

#include <string>

// The default log name.
constexpr char DOOR_LOG_FILE[] = "tallykin.log";

// Reads #LogFile from tallykin.var in the current folder and keeps the log's
// path; called once at program start, before the session opens.
void openDoorLog();
// The log's path, or "" when the log is off.
const std::string& doorLogPath();

// Appends one line: the date, time and node, then `event` and `details`
// (already formatted, in the PC character set; turned into UTF-8 here).
void logEvent(const char* event, const std::string& details);
// `"text"` with '"' and control bytes made '?', for a detail.
std::string logQuoted(const std::string& text);

// A lock file the door gave up on: its name and, when it is still there, its
// age in seconds and, when the file says so, the host and process that made
// it (lock_file.h).
void logLockBusy(const char* lockName);

// The first failure to write the log, as a line for standard error without
// its line end; "" when every line was written.
const std::string& doorLogFailure();

void resetDoorLog();  // program-start state (tests)
