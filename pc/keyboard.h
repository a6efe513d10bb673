// The BIOS keyboard service (interrupt 16h) over the backend's keys.
//
// AH=01h: ZF-style answer in `carry`: carry clear and AX = the waiting key
//         when one waits (not taken), carry set when none. When none waits the
//         call idles first, until the keyboard or the line has input or the
//         wait's end, delivers what became due and asks again. AL gives the
//         wait's end (a real BIOS ignores AL here): KeyWait below.
// AH=00h: takes the next key word (scan code in the high byte, character in
//         the low byte, 0 for an extended key), waiting for one if needed.
// The BIOS type-ahead buffer holds 15 keys; further keys are dropped with a bell.
#pragma once

#include <cstdint>

#include "pc/pc.h"

void biosKeyboardService(Regs& regs);
void resetKeyboard();  // the type-ahead emptied

// How long the status call may sleep when no key waits, passed in AL.
// Tick: until the next tick. Long: until keyWaitEndsMs (pc.h), for a loop
// that only waits for a key (a menu, a prompt, a line being typed, chat).
// None: not at all, for a caller whose own input waits unread (a burst that
// came off the line in one piece would otherwise be taken a key per wait),
// and for a loop whose turns are timed by its own delays (a drain's turns,
// paused output's turns), so that a turn lasts its delay and no more, as on
// the PC, where the status call answers at once.
enum class KeyWait : uint8_t { Tick = 0, Long = 1, None = 2 };

// Key words of the extended keys the door knows (scan code << 8).
constexpr uint16_t BIOS_F1 = 0x3B00;  // F1..F10 are 3B00h..4400h
constexpr uint16_t BIOS_UP = 0x4800, BIOS_DOWN = 0x5000, BIOS_LEFT = 0x4B00, BIOS_RIGHT = 0x4D00;
constexpr uint16_t BIOS_HOME = 0x4700, BIOS_END = 0x4F00, BIOS_PGUP = 0x4900, BIOS_PGDN = 0x5100;
constexpr uint16_t BIOS_INS = 0x5200, BIOS_DEL = 0x5300;
constexpr uint16_t BIOS_ENTER = 0x1C0D, BIOS_BACKSPACE = 0x0E08, BIOS_ESC = 0x011B;
// Alt plus a letter: the letter's scan code, character 0.
uint16_t altKey(char letter);
inline uint16_t functionKey(int n) { return static_cast<uint16_t>(BIOS_F1 + ((n - 1) << 8)); }
