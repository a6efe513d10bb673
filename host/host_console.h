// The sysop's screen and keyboard on the host terminal, through ncursesw:
// CP437 drawn as Unicode, PC attributes as curses colours, host keys decoded
// into BIOS key words. Without a terminal on standard input and output the
// console stays headless and every call here does nothing.
#pragma once

#include <cstdint>

struct VideoGrid;

void startHostConsole();
void stopHostConsole();
bool hostConsoleActive();
// Hands curses the cells that changed since the last call (all of them after
// start-up or a change of terminal size) and the cursor, then updates the
// terminal with no look at the keyboard in between. Whoever changes the curses
// screen otherwise (a cleared screen, a shell run in between) must call
// forgetDrawnGrid so that the next draw is whole.
void drawGrid(const VideoGrid& grid);
void forgetDrawnGrid();
// One host key as a BIOS key word; false when none is complete yet (see
// host_keys.h). Also notices a resized terminal and redraws.
// `readable`: the terminal is known to have bytes, so they are read without a
// poll first. `drained` is set when a read took all the terminal had.
bool decodeKey(uint16_t& key, bool readable, bool& drained);
// A resize signal since the last look: curses takes the new size and the
// whole grid is drawn again.
void takeHostResize();
// A partial escape sequence is held, waiting for its rest or the short wait.
bool hostKeyPartial();
// Hands the terminal to `program` (no arguments) until it ends: the local
// screen is drawn as it stands, curses leaves with the cursor where the
// door's is (so the program's output follows the door's last line, as on
// DOS), the sysop's terminal modes come back, Ctrl-C goes to the program;
// afterwards curses takes the terminal again and redraws the whole screen.
// `whileRunning` (may be null) is called over and over while the program
// runs, each call waiting a little (a tick at most). False when the program
// could not be started.
bool runOnHostTerminal(const char* program, const VideoGrid& grid, void (*whileRunning)());
// TALLYKIN_SCREEN_DUMP=<file>: the grid as UTF-8 text, for headless runs.
void dumpScreen();
