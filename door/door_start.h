// Door start-up: recognise the drop file, read the caller's facts, decide
// local or remote operation, take over the machine and start the clock.
//
// Kinds are recognised by words in the upper-cased path, anywhere in it and
// first match winning: PCBOARD, CALLINFO.BBS, DORINFO (the character after it
// becomes the node number), DOOR.SYS, GENERIC.SYS; failing those, a name
// ending in DOOR32.SYS.
//
// Result (DoorStartResult): 0 ready; 1 the drop file cannot be opened; 2 it is
// unusable; 3 its name is of no known kind (before any file is opened); 7 and
// 8 a bad port option or a missing FOSSIL driver; 9 out of memory. Nothing is
// printed here and nothing is undone: the program ends with the code, after
// one line for the sysop from startFailureText.
//
// Host behaviour: Linux names are case-sensitive, so the path is upper-cased
// only to recognise its kind and is opened exactly as given.
#pragma once

#include <string>

// `option` is the port option word (PORT:...), `lineWord` the LINE: word
// (door_words.h sorts them out of the command line); either may be nullptr.
//
// The caller's line: a LINE: word names it for this run and makes the
// session remote whatever the drop file says (a malformed one is 7). Without
// one, DOOR32.SYS decides by its comm type: 0 local; 1 the serial descriptor
// of line 2 when it is open, else COM1 as the host maps it; 2 the descriptor
// of line 2 with telnet already negotiated by the BBS (1 when it is not an
// open descriptor, `dropFileProblem` naming it). Every other kind goes by its
// port as the host maps COM ports.
//
// `ansiWord` is the ANSI:DETECT word (any case; another ANSI: word is 7) or
// nullptr: for a remote caller the door then asks the caller's terminal
// (terminal/ansi_probe.h) right after the line is set up and gives colour
// and screen control by its answer, whatever the drop file says; a terminal
// found to be UTF-8 gets the UTF-8 charset unless a CHARSET: word or
// TALLYKIN_CHARSET named one.
int doorStart(const char* dropPath, const char* option, const char* lineWord = nullptr,
              const char* ansiWord = nullptr);

// Takes the line a LINE: word names (false, nothing taken, when it is
// malformed). doorStart does this itself; the program also does it before
// the host's console starts, so that a caller on the door's own standard
// input and output never gets the sysop's screen.
bool chooseLineWord(const char* lineWord);

// The sysop's line for a failed start-up: the drop file (or, for 7 and 8, the
// port option or the LINE: word) and the reason, without a line end. Looks at
// the file again to tell a missing file from one that cannot be opened.
// Empty for a 7 that no port option or LINE: word caused (a CHARSET: word
// reports itself).
std::string startFailureText(int result, const char* dropPath, const char* option, const char* lineWord = nullptr,
                             const char* ansiWord = nullptr);

// Kind recognition alone, by the drop file's name, before anything is read:
// sets dropKind and, for DORINFOx.DEF, the node number; false for a name of
// no known kind.
bool recogniseDropFile(const char* dropPath);
