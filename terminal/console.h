// The sysop's local screen: direct character writes through the BIOS video
// service, a current text attribute, and a scrolling window that keeps rows
// 23 and 24 for the status line.
//
// The window holds for all screen output because the video (10h) and DOS
// (21h) services are hooked while the door runs (installConsoleHooks from
// openPort, removeConsoleHooks from restorePort):
//   10h/0Eh line feed on a row >= windowBottom: the window scrolls up one line
//           instead, and the cursor stays on the bottom row;
//   10h/06h a bottom row >= windowBottom is replaced by windowBottom;
//   10h/09h the attribute (BL) becomes `localAttribute`;
//   10h/02h a row below the window is replaced by windowBottom, scrolling the
//           window once per new requested row (`lastForcedRow`);
//   21h/02h line feed on a row >= windowBottom: window scroll, no DOS;
//   21h/40h handles 1 and 2: the bytes go one by one through 21h/02h.
// Everything else goes on to the previous handler. The hooks run in the
// context of whoever calls the service, interrupt code and child programs
// included, and change only the registers they return.
//
// Rows and columns of setCursor, cursorRow and cursorColumn count from 1; the
// BIOS and the window count from 0.
#pragma once

#include <cstdint>

struct ConsoleWindow {
  uint8_t windowTop;
  uint8_t windowLeft;
  uint8_t windowBottom;   // 22 while the status line is shown, 24 = whole screen
  uint8_t windowRight;
  uint8_t lastForcedRow;  // last row below the window at which a placement was caught
  uint8_t localAttribute; // attribute of direct writes; the door's colour numbers
};

extern ConsoleWindow consoleWindow;

// Set by the status line while it draws on rows 23 and 24: the cursor advance
// then jumps to the last row instead of starting a new line.
extern volatile int16_t statusBusy;

void localPutChar(uint8_t ch);        // 0-31 teletype, 32-255 writeCharAdvance
void localPrint(const char* text);    // 0-31 and 128-255 teletype, 32-127 writeCharAdvance
void writeCharAdvance(uint8_t ch);    // 09h with localAttribute, then the cursor advance
void consoleWrite(const char* text);  // each byte through DOS 02h (ANSI interpreted)
void setLocalColour(int attribute);   // low byte used
uint8_t localColour();
void setCursor(int row, int column);  // 1-based
int cursorRow();                      // 1-based
int cursorColumn();                   // 1-based
void clearLocalScreen();              // all 25 rows; the window becomes full-screen
void fullScreenWindow();
void protectStatusLines();

void installConsoleHooks();
void removeConsoleHooks();

// Power-on state of the window and the flag (tests).
void resetConsole();
