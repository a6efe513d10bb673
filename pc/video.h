// The video adapter: an 80 by 25 text page of CP437 bytes and attributes with
// a cursor, and the BIOS video service (interrupt 10h) that works on it.
//
// BIOS functions served (AH): 02h set cursor (DH row, DL column), 03h read
// cursor (DH, DL), 06h scroll a rectangle up (AL lines, 0 = clear; BH fill
// attribute; CH,CL top left; DH,DL bottom right), 08h read character and
// attribute at the cursor (AH attribute, AL character), 09h write character
// and attribute at the cursor without moving it (AL, BL, CX count), 0Eh
// teletype (AL): CR, LF, BS and BEL act, anything else is written with the
// attribute already on the screen and the cursor advances; a line feed on
// row 24 scrolls the whole screen. Rows and columns count from 0.
//
// The door reaches the grid only through int86(10h); the console hooks that
// keep the window sit on that vector.
#pragma once

#include <cstdint>

#include "pc/pc.h"

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

struct VideoCell {
  uint8_t character;
  uint8_t attribute;
};

struct VideoGrid {
  VideoCell cells[SCREEN_ROWS][SCREEN_COLUMNS];
  uint8_t cursorRow;
  uint8_t cursorColumn;
  uint32_t bells;  // BEL characters written through the teletype
  bool dirty;      // changed since the backend last presented it
  // Rows whose cells changed since then (bit r for row r); a moved cursor
  // alone sets `dirty` only. Whoever writes cells directly marks their rows.
  uint32_t dirtyRows;

  void markRows(int first, int last) {
    dirtyRows |= ((2u << last) - 1) & ~((1u << first) - 1);
    dirty = true;
  }
  void markRow(int row) {
    dirtyRows |= 1u << row;
    dirty = true;
  }

  void clear(uint8_t attribute);
  // Teletype output: CR, LF, BS and BEL act; any other byte is written with
  // the attribute already there and the cursor advances. The line feed that
  // wraps column 80 goes to `wrap` when given (the BIOS sends it through the
  // video vector, where a hook can see it), else straight to this grid.
  void teletype(uint8_t ch, void (*wrap)() = nullptr);
  void scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute);
  // Row text without trailing blanks, for tests and dumps.
  const char* rowText(int row) const;
};

// The adapter's page 0.
extern VideoGrid videoGrid;

void biosVideoService(Regs& regs);
void resetVideo();

// Shows the grid through the backend when it changed.
void presentScreen();
