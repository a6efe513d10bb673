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
void drawGrid(const VideoGrid& grid);
// One host key as a BIOS key word; false when none or not representable.
bool decodeKey(uint16_t& key);
// TALLYKIN_SCREEN_DUMP=<file>: the grid as UTF-8 text, for headless runs.
void dumpScreen();
