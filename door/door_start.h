// Door start-up: recognise the drop file, read the caller's facts, decide
// local or remote operation, take over the machine and start the clock.
//
// Kinds are recognised by words in the upper-cased path, anywhere in it and
// first match winning: PCBOARD, CALLINFO.BBS, DORINFO (the character after it
// becomes the node number), DOOR.SYS, GENERIC.SYS.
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

int doorStart(const char* dropPath, const char* option);

// The sysop's line for a failed start-up: the drop file (or, for 7 and 8, the
// port option) and the reason, without a line end. Looks at the file again
// to tell a missing file from one that cannot be opened.
std::string startFailureText(int result, const char* dropPath, const char* option);

// Kind recognition alone, by the drop file's name, before anything is read:
// sets dropKind and, for DORINFOx.DEF, the node number; false for a name of
// no known kind.
bool recogniseDropFile(const char* dropPath);
