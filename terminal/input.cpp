// Input layer.
#include "terminal/input.h"

#include <cstring>

#include "pc/idle_path.h"
#include "terminal/session_flags.h"
#include "terminal/caller_charset.h"
#include "terminal/caller_keys.h"
#include "terminal/output.h"
#include "pc/keyboard.h"
#include "terminal/serial.h"
#include "terminal/tick_watchdog.h"

namespace {

const char NAME_PROMPT[] = "Please enter first and last name (MAX 25) -> ";
const char ENTER_PROMPT[] = " Press (Enter) to continue: ";
constexpr uint8_t NUL_KEY_HOLD = 0x0E;
constexpr uint16_t ENTER = 13;
constexpr uint16_t BACKSPACE = 8;
// What most terminals send for their Backspace key.
constexpr uint16_t DELETE = 127;

StatusRedrawHook statusRedrawHook = nullptr;
HotKeyHook hotKeyHook = nullptr;

}  // namespace

void setInputHooks(StatusRedrawHook statusRedraw, HotKeyHook hotKey) {
  statusRedrawHook = statusRedraw;
  hotKeyHook = hotKey;
}

uint16_t keySource;
uint16_t lastLocalKey;
int16_t extendedPending;
int16_t remoteNulPending;
char lineBuffer[LINE_BUFFER_SIZE] = "Please enter first and last name (MAX 25) -> ";
TurnCheck turnCheck;

IDLE_PATH int localKeyPoll() {
  extendedPending = 0;
  Regs r;
  r.ax = 0x0100;
  if (callerKeyHeld()) {
    // A key sequence's rest is due within ticks: do not sleep past the next.
    KeyWaitScope tick(KeyWait::Tick);
    int86(VEC_KEYBOARD, r);
  } else {
    int86(VEC_KEYBOARD, r);
  }
  if (r.carry) {
    lastLocalKey = 0;
    return 0;
  }
  r.ax = 0x0000;
  int86(VEC_KEYBOARD, r);
  uint16_t word = r.ax;
  if (word & 0x00FF) {
    lastLocalKey = word & 0x00FF;
    resetInactivity();
    return 1;
  }
  extendedPending = 1;
  if (hotKeyHook && hotKeyHook(word)) {
    extendedPending = 0;
    keySource = 1;
    lastLocalKey = 0;
    resetInactivity();
    return 0;
  }
  lastLocalKey = word;
  resetInactivity();
  return 2;
}

uint16_t pollLocalKey() { return localKeyPoll() ? lastLocalKey : 0; }

IDLE_PATH uint16_t pollRemoteKey() {
  if (!callerByteWaiting() && !callerKeyHeld()) return 0;
  keySource = 2;
  uint8_t byte;
  // A UTF-8 caller's character, or the rest of a terminal's key sequence,
  // may still be on its way: no key yet.
  if (!takeCallerKey(byte)) return 0;
  if (!remoteNulPending) {
    if (byte == 0) {
      remoteNulPending = 1;
      return 0;
    }
    return byte;
  }
  if (byte == NUL_KEY_HOLD) return 0;
  remoteNulPending = 0;
  return ENTER;
}

IDLE_PATH uint16_t pollKey() {
  if (turnCheck) turnCheck();
  if (minuteFlag && statusRedrawHook) statusRedrawHook();
  keySource = 0;
  if (localKeyPoll()) {
    keySource = 1;
    return lastLocalKey;
  }
  return pollRemoteKey();
}

IDLE_PATH int keyIs(uint16_t key) { return pollKey() == key ? 1 : 0; }

IDLE_PATH uint16_t waitAnyKey() {
  KeyWaitScope waiting(KeyWait::Long);
  for (;;) {
    if (sessionEnded) return 1;
    uint16_t key = pollKey();
    if (key) return key;
  }
}

IDLE_PATH void waitEnter() {
  printText(ENTER_PROMPT);
  {
    KeyWaitScope waiting(KeyWait::Long);
    while (!keyIs(ENTER) && !sessionEnded) {
    }
  }
  int steps = static_cast<int>(sizeof ENTER_PROMPT - 1) + 1;
  for (int i = 0; i < steps; ++i) {
    if (callerTerminal.ansiControl)
      printAnsi(" \x1b[2D");
    else
      printText(" \b\b");
  }
}

IDLE_PATH void readLine(char* buffer, int16_t max) {
  if (max < 0) max = 0;
  std::memset(buffer, 0, static_cast<size_t>(max) + 1);
  int16_t count = 0;
  KeyWaitScope waiting(KeyWait::Long);
  while (!sessionEnded) {
    uint16_t k = pollKey();
    if (keySource == 1 && extendedPending) {
      keySource = 0;
      break;
    }
    if (k == ENTER) break;
    if (k == 0) continue;
    if (k == BACKSPACE || k == DELETE) {
      if (count > 0) {
        eraseChars(1);
        buffer[--count] = '\0';
      }
      continue;
    }
    if (k < 32 || k > 255) continue;
    if (count >= max) {
      printText("\a");
      continue;
    }
    buffer[count++] = static_cast<char>(k);
    char echo[2] = {static_cast<char>(k), '\0'};
    printText(echo);
  }
}

void readCommandLine() {
  readLine(lineBuffer, LINE_BUFFER_SIZE - 1);
  for (char* p = lineBuffer; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void readCommandLineErase(int16_t promptLength) {
  readCommandLine();
  eraseChars(static_cast<int16_t>(std::strlen(lineBuffer) + promptLength));
}

void resetInput() {
  keySource = lastLocalKey = 0;
  extendedPending = remoteNulPending = 0;
  std::strcpy(lineBuffer, NAME_PROMPT);
  resetCallerKeys();
  turnCheck = nullptr;
  statusRedrawHook = nullptr;
  hotKeyHook = nullptr;
}
