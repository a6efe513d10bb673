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
// printed on failure and nothing is undone: the program ends with the code.
//
// Host behaviour: Linux names are case-sensitive, so the path is upper-cased
// only to recognise its kind and is opened exactly as given.
#pragma once

int doorStart(const char* dropPath, const char* option);

// Kind recognition alone (step 2 of the start-up): sets dropKind and, for
// DORINFOx.DEF, the node number; false for a name of no known kind.
bool recogniseDropFile(const char* dropPath);
