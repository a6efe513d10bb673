// The sysop's hot keys at the local keyboard, with chat, the shell and the
// display toggle.
//
// The local keyboard reader hands every extended key (character byte 0) to
// sysopHotKey before anything else sees it; a key it takes is swallowed, any
// other reaches the program as an ordinary extended key. Tested in this order:
//   F5  shell          F8  exit (SysopReturn)   F9  display   F10 chat
//   (every other key sets lastFlagKey := FLAG_KEY_OTHER first)
//   Alt-H              next status page
//   DOOR.SYS and CALLINFO.BBS take nothing more; the PCBoard system file,
//   DORINFOx.DEF and GENERIC.SYS also take
//   Alt-X / Alt-N      sysop flag X / N (PCBoard copy offset 8)
//   F3 printer, F7 caller alarm, F4 page bell
//
// Toggles keep their state in callerInfo and, for the PCBoard system file,
// as "-1" (on) or " 0" (off) in the copy at offsets 0 (display), 2 (printer),
// 4 (page bell) and 6 (caller alarm), which reach the BBS at door exit.
// The printer, bell and alarm toggles only show on the status line.
//
// Main flow only, from the keyboard poll (chat's poll included).
#pragma once

#include <cstdint>

enum FlagKey : int16_t { FLAG_KEY_N = 0, FLAG_KEY_X = 1, FLAG_KEY_OTHER = 2 };
extern int16_t lastFlagKey;
extern const char FLAG_LETTERS[2];  // 'N', 'X', by FlagKey

bool sysopHotKey(uint16_t keyWord);

void sysopChat();
void sysopShell();
void displayToggle();

// Hands the hot keys and the status line's minute redraw to the input layer.
void installSysopHooks();

void resetHotKeys();  // program-start state (tests)
