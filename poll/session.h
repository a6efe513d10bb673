// The program's entry and the poll session it runs.
//
// sessionOpen: 0 -> 1 when doorStart succeeds, 1 -> 0 after the normal door
// exit. exitHook, on the process's at-exit list, runs doorExit while it is 1,
// so an exit from anywhere still writes the drop file back and gives the
// machine back.
#pragma once

#include <cstdint>

constexpr int DROP_DIRECTORY_MAX = 63;

extern int16_t sessionOpen;
extern char dropDirectory[DROP_DIRECTORY_MAX + 1];

// The door's main: argument 1 the drop file, then the words of
// door/door_words.h in any order (the CHARSET: word is the terminal layer's,
// the port and LINE: words the door start-up's; other words are passed
// over). Returns the exit status: a DoorStartResult on failure (7 also for a
// kind given twice, or a charset it does not know), else 0.
int tallykinMain(int argc, char** argv);

void runSession();
void exitHook();
// Drive and directory of the drop-file path ("C:\PCB\" of "C:\PCB\DOOR.SYS"),
// cut to 63 characters at most.
void rememberDropDirectory(const char* dropPath);

void resetSession();  // program-start state (tests)
