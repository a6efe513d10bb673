// Handing earned minutes to the BBS.
//
// PCBoard's system file: the door session credits them (addCreditMinutes) and
// writes them back at door exit. DOOR.SYS: line 42 (CREDIT_LINE), the time
// credit in minutes, is rewritten with the minutes added. The other drop
// files carry no credit: nothing is shown or written.
//
// The DOOR.SYS rewrite never loses the file: DOOR.NEW is written in full and
// flushed to disk, then renamed over DOOR.SYS in one step; when reading,
// writing or flushing fails, DOOR.SYS stays untouched and DOOR.NEW is removed.
// Lines are copied whole whatever their length; line ends become CR LF.
// Host behaviour: the file rewritten is the drop file the door was started
// with, its own name and directory in whatever case they are spelled.
#pragma once

#include <cstdint>

constexpr int CREDIT_LINE = 42;

// Path of the drop file as given on the command line (set by the session).
void rememberDropFilePath(const char* path);

// minutes > 0; called at most once, at the session's end.
void creditTime(int16_t minutes);

// The DOOR.SYS rewrite alone: true when the new file replaced the old.
bool rewriteDoorSys(const char* doorSysPath, const char* newPath, int16_t minutes);
