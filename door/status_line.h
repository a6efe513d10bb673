// The sysop's two status rows (rows 24 and 25 of the local screen, counted
// from 1), which the caller never sees.
//
// Pages (`statusPage`): 1 normal (who is on line and how, the clock, the
// sysop toggles), 2 help (the sysop keys), 3 communications (the port's
// state), 5 the sysop-flag cell alone (the flag keys), 6 blank. Alt-H steps
// 1 -> 2 -> 3 -> 4, and 4 draws as 1; the next statusLineUpdate (every minute,
// after a toggle or the shell) goes back to the normal page from anywhere.
//
// Everything is drawn with local screen writes only, and only while
// `displayOn` is on, except the sysop-flag keys' page 5. `statusBusy`
// (console.h) is on while the rows are drawn, so a redraw never starts inside
// another, and the cursor advance then jumps to row 25 instead of scrolling.
// After drawing, the scrolling window is set again so the caller's text stays
// off the two rows. Main flow only.
//
// Attributes: 0Bh for the node cell (70h for the older PCBoard layout and
// GENERIC.SYS), 70h for everything else, F0h (blinking) for alarms and a set
// sysop flag.
#pragma once

#include <cstdint>

constexpr int STATUS_ROW_SIZE = 81;

enum StatusPage : int16_t {
  STATUS_NORMAL = 1,
  STATUS_HELP = 2,
  STATUS_COMMS = 3,
  STATUS_FLAG_CELL = 5,
  STATUS_BLANK = 6,
};

extern int16_t statusPage;
// The text of the last normal page's rows (row 24 after the node cell, row 25);
// hiding empties both.
extern char statusRow24[STATUS_ROW_SIZE];
extern char statusRow25[STATUS_ROW_SIZE];

// "TALLYKIN 1.08" and our seven-character mark: 20 characters ending in
// column 79 of row 25.
extern const char STATUS_IDENTIFICATION[21];

void statusLineUpdate();    // normal page; clears minuteFlag in every case
void statusLineHide();      // blank rows, page kept
void statusLineNextPage();  // Alt-H
void statusLineDraw();      // the current page as it stands
// Row 24, column 74, for the PCBoard system file with displayOn: the flag the
// last flag key asks for, or the copy's byte at offset 8 (see hot_keys.h).
void drawSysopFlagCell();

void resetStatusLine();     // program-start state (tests)
