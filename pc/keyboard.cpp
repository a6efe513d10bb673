// BIOS keyboard service with the idle wait.
#include "pc/keyboard.h"

#include <cctype>

#include "pc/video.h"

namespace {

constexpr int TYPE_AHEAD = 15;  // the BIOS ring of 16 words keeps one free

uint16_t typeAhead[TYPE_AHEAD];
int typeAheadCount = 0;

void pullBackendKeys() {
  uint16_t key;
  while (typeAheadCount < TYPE_AHEAD && pcBackend().readKey(key)) typeAhead[typeAheadCount++] = key;
}

bool keyWaiting() {
  pullBackendKeys();
  return typeAheadCount > 0;
}

// No key: show the screen, sleep until input or the wait's end, take what is due.
void idleOnce(KeyWait wait) {
  if (wait == KeyWait::None) return;
  presentScreen();
  pcBackend().idle(wait == KeyWait::Long ? keyWaitEndsMs() : nextTickDueMs());
  deliveryPointAfterWait();
}

KeyWait waitIn(uint8_t al) {
  if (al == static_cast<uint8_t>(KeyWait::Long)) return KeyWait::Long;
  if (al == static_cast<uint8_t>(KeyWait::None)) return KeyWait::None;
  return KeyWait::Tick;
}

}  // namespace

uint16_t altKey(char letter) {
  static const char row[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int i = 0; i < static_cast<int>(sizeof row) - 1; ++i)
    if (row[i] == up && up) return static_cast<uint16_t>((0x10 + i) << 8);
  return 0;
}

void biosKeyboardService(Regs& r) {
  switch (r.ah()) {
    case 0x01:
      if (!keyWaiting()) {
        idleOnce(waitIn(r.al()));
        if (!keyWaiting()) {
          r.carry = true;  // ZF set: no key
          return;
        }
      }
      r.ax = typeAhead[0];
      r.carry = false;
      break;
    case 0x00:
      while (!keyWaiting()) idleOnce(KeyWait::Tick);
      r.ax = typeAhead[0];
      for (int i = 1; i < typeAheadCount; ++i) typeAhead[i - 1] = typeAhead[i];
      --typeAheadCount;
      break;
    default:
      break;
  }
}

void resetKeyboard() {
  typeAheadCount = 0;
}
