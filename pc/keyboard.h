// The BIOS keyboard service (interrupt 16h) over the backend's keys.
//
// AH=01h: ZF-style answer in `carry`: carry clear and AX = the waiting key
//         when one waits (not taken), carry set when none. When none waits the
//         call idles first, until the keyboard or the line has input or the
//         next tick falls due (so a waiting door uses no CPU), delivers what
//         became due and asks again. Inside a KeyWaitScope of KeyWait::Long
//         the wait lasts until keyWaitEndsMs (pc.h) instead.
// AH=00h: takes the next key word (scan code in the high byte, character in
//         the low byte, 0 for an extended key), waiting for one if needed.
// The BIOS type-ahead buffer holds 15 keys; further keys are dropped with a bell.
#pragma once

#include <cstdint>

#include "pc/pc.h"

void biosKeyboardService(Regs& regs);
void resetKeyboard();  // and no held-input check, KeyWait::Tick

// Input the door has taken in but not read yet (the caller's bytes in the
// serial driver's queue). While the check says so, the status call does not
// sleep: the door's key loop reads that input next, and a burst that came
// off the line in one piece would otherwise be taken a key per wait. Set by
// the layer that owns the input; none at first.
using HeldInputCheck = bool (*)();
void setHeldInputCheck(HeldInputCheck check);

// How long the status call may sleep when no key waits. Loops that only wait
// for a key (a menu, a prompt, a line being typed, chat) allow a long wait;
// a loop whose turns are timed by its own delays (a drain's turns, paused
// output's turns) asks without sleeping at all, so that a turn lasts its
// delay and no more, as on the PC, where the status call answers at once;
// any other poll sleeps a tick at most. A scope sets the kind for its extent
// and puts the outer one back, so a timed loop reached from a key loop
// (output waiting for room) keeps its turns.
enum class KeyWait : uint8_t { Tick, Long, None };
KeyWait setKeyWait(KeyWait wait);  // returns the kind in force before

class KeyWaitScope {
 public:
  explicit KeyWaitScope(KeyWait wait) : outer_(setKeyWait(wait)) {}
  ~KeyWaitScope() { setKeyWait(outer_); }
  KeyWaitScope(const KeyWaitScope&) = delete;
  KeyWaitScope& operator=(const KeyWaitScope&) = delete;

 private:
  KeyWait outer_;
};

// Key words of the extended keys the door knows (scan code << 8).
constexpr uint16_t BIOS_F1 = 0x3B00;  // F1..F10 are 3B00h..4400h
constexpr uint16_t BIOS_UP = 0x4800, BIOS_DOWN = 0x5000, BIOS_LEFT = 0x4B00, BIOS_RIGHT = 0x4D00;
constexpr uint16_t BIOS_HOME = 0x4700, BIOS_END = 0x4F00, BIOS_PGUP = 0x4900, BIOS_PGDN = 0x5100;
constexpr uint16_t BIOS_INS = 0x5200, BIOS_DEL = 0x5300;
constexpr uint16_t BIOS_ENTER = 0x1C0D, BIOS_BACKSPACE = 0x0E08, BIOS_ESC = 0x011B;
// Alt plus a letter: the letter's scan code, character 0.
uint16_t altKey(char letter);
inline uint16_t functionKey(int n) { return static_cast<uint16_t>(BIOS_F1 + ((n - 1) << 8)); }
