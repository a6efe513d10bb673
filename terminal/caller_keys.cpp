// Escape sequences from the caller's terminal, taken whole.
#include "terminal/caller_keys.h"

#include "pc/clock.h"
#include "terminal/caller_charset.h"

namespace {

constexpr uint8_t ESC = 0x1B, CSI_8BIT = 0x9B;
constexpr uint8_t BACKSPACE = 8, ENTER = 13;
constexpr int DELETE_PARAMETER = 3;    // ESC [ 3 ~
constexpr int PARAMETER_CEILING = 9999;  // a longer number is no key the door knows

enum class Held : uint8_t { None, Esc, Csi, Ss3, LinuxConsole };

Held held = Held::None;
bool eightBit = false;       // the sequence began with 9Bh
bool anyAfterStart = false;  // a byte followed its introducer
int firstParameter = 0;      // the CSI's first number, up to the first ';'
bool inFirstParameter = true;
uint32_t lastByteTick = 0;
bool hasPushedBack = false;  // a byte that cut a sequence short, taken next
uint8_t pushedBack = 0;

bool isFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

void hold(Held kind) {
  held = kind;
  lastByteTick = biosTickCount();
}

void startCsi(bool fromEightBit) {
  hold(Held::Csi);
  eightBit = fromEightBit;
  anyAfterStart = false;
  firstParameter = 0;
  inFirstParameter = true;
}

// The key a complete CSI sequence stands for, 0 for none.
uint8_t csiKey(uint8_t final) {
  if (final == '~' && firstParameter == DELETE_PARAMETER) return BACKSPACE;
  return 0;
}

// No next byte came in time.
bool expire(uint8_t& out) {
  Held was = held;
  held = Held::None;
  if (was == Held::Esc) {
    out = ESC;
    return true;
  }
  if (was == Held::Csi && eightBit && !anyAfterStart) {
    out = CSI_8BIT;
    return true;
  }
  return false;  // a sequence that never ended is no key
}

}  // namespace

bool callerKeyHeld() { return held != Held::None || hasPushedBack; }

bool takeCallerKey(uint8_t& out) {
  for (;;) {
    uint8_t c;
    if (hasPushedBack) {
      c = pushedBack;
      hasPushedBack = false;
    } else if (!receiveCallerChar(c)) {
      if (held != Held::None && biosTickCount() - lastByteTick >= ESCAPE_WAIT_TICKS) return expire(out);
      return false;
    }
    switch (held) {
      case Held::None:
        if (c == ESC) {
          hold(Held::Esc);
          continue;
        }
        if (c == CSI_8BIT) {
          startCsi(true);
          continue;
        }
        out = c;
        return true;
      case Held::Esc:
        if (c == '[') {
          startCsi(false);
          continue;
        }
        if (c == 'O') {
          hold(Held::Ss3);
          continue;
        }
        // Esc, then a key of its own (Esc again, or Alt plus a key).
        held = Held::None;
        hasPushedBack = true;
        pushedBack = c;
        out = ESC;
        return true;
      case Held::Ss3:
        held = Held::None;
        if (!isFinal(c)) break;
        if (c == 'M') {
          out = ENTER;
          return true;
        }
        continue;
      case Held::LinuxConsole:
        held = Held::None;
        if (!isFinal(c)) break;
        continue;
      case Held::Csi:
        if (!anyAfterStart && c == '[' && !eightBit) {
          anyAfterStart = true;
          hold(Held::LinuxConsole);
          continue;
        }
        anyAfterStart = true;
        if (c >= 0x30 && c <= 0x3F) {  // parameter bytes
          if (c == ';' || c < '0' || c > '9')
            inFirstParameter = false;
          else if (inFirstParameter && firstParameter <= PARAMETER_CEILING)
            firstParameter = firstParameter * 10 + (c - '0');
          lastByteTick = biosTickCount();
          continue;
        }
        if (c >= 0x20 && c <= 0x2F) {  // intermediate bytes
          lastByteTick = biosTickCount();
          continue;
        }
        held = Held::None;
        if (!isFinal(c)) break;
        if (uint8_t key = csiKey(c)) {
          out = key;
          return true;
        }
        continue;
    }
    // A byte that cannot be part of the sequence cuts it short: the sequence
    // is dropped and the byte is taken as it is.
    hasPushedBack = true;
    pushedBack = c;
  }
}

void resetCallerKeys() {
  held = Held::None;
  eightBit = anyAfterStart = false;
  firstParameter = 0;
  inFirstParameter = true;
  lastByteTick = 0;
  hasPushedBack = false;
  pushedBack = 0;
}
