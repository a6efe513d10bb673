// Handing earned minutes to the BBS.
//
// PCBoard's system file: the door session credits them (addCreditMinutes) and
// writes them back at door exit. DOOR.SYS: line 42 (CREDIT_LINE), the time
// credit in minutes, is rewritten with the minutes added. The other drop
// files carry no credit: nothing is shown or written.
//
// The DOOR.SYS rewrite changes the text of line 42 and not one other byte:
// line ends stay as the BBS wrote them (CR LF or LF, the last one possibly
// missing), and so do NULs, 1Ah bytes and whatever follows them. A line 42
// holding "12 minutes" becomes the sum alone. The sum stops at 32,767 rather
// than wrap. A DOOR.SYS of fewer than 42 lines is left alone.
// The file is replaced through replaceFile: DOOR.NEW written in full beside the
// real file (a symbolic link is followed), with its mode and owner, flushed
// and renamed over it; on any failure DOOR.SYS stays untouched.
// "Adding N minutes to your time..." is shown only when the minutes reach the
// BBS: for DOOR.SYS, once the new file is in place.
// Host behaviour: the file rewritten is the drop file the door was started
// with, its own name and directory in whatever case they are spelled.
#pragma once

#include <cstdint>

constexpr int CREDIT_LINE = 42;

// Path of the drop file as given on the command line (set by the session).
void rememberDropFilePath(const char* path);

// minutes > 0; called at most once, at the session's end. False when the
// minutes were meant for DOOR.SYS and did not reach it (a rewrite that failed,
// a DOOR.SYS of fewer than 42 lines): they are then not the caller's, and the
// session does not count them towards the day. The other drop files that
// carry no credit count them all the same (true), as the daily cap has
// always counted them.
bool creditTime(int16_t minutes);

// The DOOR.SYS rewrite alone, `newName` being the temporary file's name:
// true when the new file replaced the old.
bool rewriteDoorSys(const char* doorSysPath, const char* newName, int16_t minutes);
