// Input layer.
#include "terminal/input.h"

#include <cstring>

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

InputHooks hooks;

}  // namespace

void setInputHooks(const InputHooks& installed) { hooks = installed; }

const InputHooks& inputHooks() { return hooks; }

uint16_t keySource;
uint16_t lastLocalKey;
int16_t extendedPending;
int16_t remoteNulPending;
char lineBuffer[LINE_BUFFER_SIZE] = "Please enter first and last name (MAX 25) -> ";

int localKeyPoll(KeyWait wait) {
  extendedPending = 0;
  // An untaken extended key is reported for one poll, since the flag is cleared on entry. The two
  // adjustments below only ever shorten the sleep.
  if (wait != KeyWait::None && callerByteWaiting()) wait = KeyWait::None;
  // The rest of a caller's key sequence is due within ticks: no longer sleep.
  if (wait == KeyWait::Long && callerKeyHeld()) wait = KeyWait::Tick;
  Regs r;
  r.ax = hiLo(0x01, static_cast<uint8_t>(wait));
  int86(VEC_KEYBOARD, r);
  if (r.carry) {
    lastLocalKey = 0;
    return 0;
  }
  // Function 01h only reports a waiting key; 00h takes it out of the queue, without which the next
  // poll would see the same key again.
  r.ax = 0x0000;
  int86(VEC_KEYBOARD, r);
  uint16_t word = r.ax;
  // A nonzero low byte is the character and the scan code above it is dropped: 1C0Dh for Enter
  // becomes 13. F1, 3B00h, has a zero low byte and goes on to the hot-key test.
  if (word & 0x00FF) {
    lastLocalKey = word & 0x00FF;
    resetInactivity();
    return 1;
  }
  extendedPending = 1;
  if (hooks.hotKey && hooks.hotKey(word)) {
    extendedPending = 0;
    // The key was the sysop's, but 0 is returned, so pollKey still goes on to the caller's bytes
    // in the same turn.
    keySource = 1;
    lastLocalKey = 0;
    resetInactivity();
    return 0;
  }
  lastLocalKey = word;
  resetInactivity();
  return 2;
}

uint16_t pollLocalKey(KeyWait wait) { return localKeyPoll(wait) ? lastLocalKey : 0; }

uint16_t pollRemoteKey() {
  if (!callerByteWaiting() && !callerKeyHeld()) return 0;
  // This is set before a key is complete, so a caller's unfinished key returns 0 with keySource
  // already 2.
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

uint16_t pollKey(KeyWait wait) {
  if (hooks.turnCheck) hooks.turnCheck();
  if (minuteFlag && hooks.statusRedraw) hooks.statusRedraw();
  keySource = 0;
  // A local key wins the turn; the caller's bytes are left for a later poll.
  if (localKeyPoll(wait)) {
    keySource = 1;
    return lastLocalKey;
  }
  return pollRemoteKey();
}

// A key that does not match has been consumed all the same and is lost to later polls.
int keyIs(uint16_t key, KeyWait wait) { return pollKey(wait) == key ? 1 : 0; }

void sessionTurn() {
  if (hooks.turnCheck) hooks.turnCheck();
  if (minuteFlag && hooks.statusRedraw) hooks.statusRedraw();
  (void)localKeyPoll(KeyWait::None);
}

uint16_t waitAnyKey() {
  for (;;) {
    if (sessionEnded) return 1;
    uint16_t key = pollKey(KeyWait::Long);
    if (key) return key;
  }
}

void waitEnter() {
  printText(ENTER_PROMPT);
  while (!keyIs(ENTER, KeyWait::Long) && !sessionEnded) {
  }
  // The prompt is 28 characters, so 29 steps run. Each step blanks one cell and ends one column
  // further left; the first blanks the cell under the cursor, the other 28 the prompt.
  int steps = static_cast<int>(sizeof ENTER_PROMPT - 1) + 1;
  for (int i = 0; i < steps; ++i) {
    if (callerTerminal.ansiControl)
      printAnsi(" \x1b[2D");
    else
      printText(" \b\b");
  }
}

void readLine(char* buffer, int16_t max) {
  if (max < 0) max = 0;
  // Zeroing max + 1 bytes keeps the text terminated after every append, because count never passes
  // max.
  std::memset(buffer, 0, static_cast<size_t>(max) + 1);
  int16_t count = 0;
  while (!sessionEnded) {
    uint16_t k = pollKey(KeyWait::Long);
    // An untaken extended local key ends the line as Enter does. This must come before the range
    // test below, which would drop its word as above 255. extendedPending stays set, so the caller
    // can tell the two endings apart.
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
  // Four typed characters after a prompt of 10 erase 14 columns, back to where the prompt began.
  eraseChars(static_cast<int16_t>(std::strlen(lineBuffer) + promptLength));
}

void resetInput() {
  keySource = lastLocalKey = 0;
  extendedPending = remoteNulPending = 0;
  std::strcpy(lineBuffer, NAME_PROMPT);
  resetCallerKeys();
  hooks = InputHooks{};
}
