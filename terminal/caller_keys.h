// Keys as today's terminals send them.
//
// A caller's terminal sends its cursor, editing and function keys as escape
// sequences: CSI (ESC [, or the single byte 9Bh) with parameter and
// intermediate bytes and one final byte (ESC [ A up, ESC [ 2 ~ Insert,
// ESC [ 1 5 ~ F5, ESC [ 1 ; 5 D Ctrl-left), SS3 (ESC O and one byte: ESC O P
// F1, ESC O A up in application mode), and the Linux console's ESC [ [ A to
// ESC [ [ E for F1-F5. Taken one byte at a time they would be answers and menu
// choices ("2" for Insert, "A" for up), so each sequence is taken whole here
// and never reaches the program as characters. It is dropped, except for the
// keys that mean something to the door: Delete (ESC [ 3 ~, with or without
// modifiers) erases like Backspace, as the cursor always stands at the end of
// a typed line, and the keypad's Enter in application mode (ESC O M) is Enter.
//
// The bytes of one key arrive together, or a few milliseconds apart on a slow
// line; a person does not type Esc and then "[" that fast. So an Esc that is
// not followed by the next byte of a sequence within ESCAPE_WAIT_TICKS (about
// a sixth of a second) is the Esc key itself, and a 9Bh byte so left alone is
// the CP437 character it is. A sequence cut short by a control character, or
// whose next byte does not come in time, is dropped; the control character is
// taken as it is. Each byte of a sequence starts the wait anew.
#pragma once

#include <cstdint>

constexpr uint32_t ESCAPE_WAIT_TICKS = 3;

// The next character for the input layer from the caller's characters
// (receiveCallerChar): false when there is none yet, nothing received or a
// sequence not complete.
bool takeCallerKey(uint8_t& out);
// True while a sequence's first bytes wait for the rest (or a byte that
// followed a lone Esc waits to be taken): a key wait then sleeps a tick at
// most, so the wait above is measured.
bool callerKeyHeld();

void resetCallerKeys();  // program-start state (tests)
