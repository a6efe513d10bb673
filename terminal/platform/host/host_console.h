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
// One host key as a BIOS key word; false when none or not representable.
bool decodeKey(uint16_t& key);
// True when decodeKey has bytes of a key that it may still complete without
// new input (a lone Esc that becomes the Esc key after a pause): the backend
// then asks again at its next turn although the terminal is quiet. Curses
// waits out its escape delay within the call, so it holds nothing.
bool hostKeysHeld();
// TALLYKIN_SCREEN_DUMP=<file>: the grid as UTF-8 text, for headless runs.
void dumpScreen();
