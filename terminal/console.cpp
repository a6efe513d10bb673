// Local console and its video and DOS hooks.
#include "terminal/console.h"

#include "terminal/session_flags.h"
#include "pc/pc.h"

namespace {

constexpr ConsoleWindow INITIAL_WINDOW = {0, 0, 22, 79, 0, 0};
constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

InterruptHandler previousVideo = nullptr;
InterruptHandler previousDos = nullptr;
bool hooked = false;

// BIOS calls made by the console itself go through the vector, hooks and all.
void video(uint8_t function, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx, Regs* out = nullptr) {
  Regs r;
  r.ax = hiLo(function, al);
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  int86(VEC_VIDEO, r);
  if (out) *out = r;
}

uint8_t biosCursorRow() {
  Regs r;
  video(0x03, 0, 0, 0, 0, &r);
  return r.dh();
}

// Scrolls the window up one line through the handler below the hook.
void scrollWindow() {
  const ConsoleWindow& w = consoleWindow;
  Regs r;
  r.ax = 0x0601;
  r.bx = hiLo(BLANK_ATTRIBUTE, 0);
  r.cx = hiLo(w.windowTop, w.windowLeft);
  r.dx = hiLo(w.windowBottom, w.windowRight);
  previousVideo(r);
}

uint8_t currentRowBelowHook() {
  Regs r;
  r.ax = 0x0300;
  previousVideo(r);
  return r.dh();
}

// The hooks see every byte of screen output, so each keeps its common calls
// (a character written, a cursor placed inside the window, DOS output of
// anything but a line feed) to a test and a jump to the previous handler; the
// rules that do more work sit in functions of their own, each ending with the
// call onward when it makes one.

[[gnu::noinline]] void videoLineFeed(Regs& r) {
  if (currentRowBelowHook() >= consoleWindow.windowBottom) {
    scrollWindow();
    return;
  }
  previousVideo(r);
}

[[gnu::noinline]] void placeBelowWindow(Regs& r) {
  ConsoleWindow& w = consoleWindow;
  uint8_t requested = r.dh();
  r.setDh(w.windowBottom);
  if (requested != w.lastForcedRow) {
    Regs saved = r;
    scrollWindow();
    w.lastForcedRow = requested;
    r = saved;
  }
  previousVideo(r);
}

// Every video call but a write and a cursor placement: a line feed and a
// scroll are kept inside the window, then all go on to the previous handler.
[[gnu::noinline]] void keepInWindowThenChain(Regs& r) {
  ConsoleWindow& w = consoleWindow;
  switch (r.ah()) {
    case 0x0E:
      if (r.al() == LINE_FEED) {
        videoLineFeed(r);
        return;
      }
      break;
    case 0x06:
      if (r.dh() >= w.windowBottom) r.setDh(w.windowBottom);
      break;
    default:
      break;
  }
  previousVideo(r);
}

// A write and a cursor placement are the two calls of every printable byte.
void videoHook(Regs& r) {
  ConsoleWindow& w = consoleWindow;
  uint8_t function = r.ah();
  if (function == 0x09) {
    w.localAttribute = r.bl();
  } else if (function == 0x02) {
    if (r.dh() > w.windowBottom) {
      placeBelowWindow(r);
      return;
    }
  } else {
    keepInWindowThenChain(r);
    return;
  }
  previousVideo(r);
}

[[gnu::noinline]] void dosLineFeed(Regs& r) {
  if (biosCursorRow() >= consoleWindow.windowBottom) {
    scrollWindow();
    r.carry = false;
    return;
  }
  previousDos(r);
}

[[gnu::noinline]] void writeToConsoleHandle(Regs& r) {
  const auto* bytes = static_cast<const uint8_t*>(r.data);
  for (uint16_t i = 0; bytes && i < r.cx; ++i) {
    Regs c;
    c.ax = 0x0200;
    c.dx = bytes[i];
    int86(VEC_DOS, c);
  }
  r.ax = r.cx;
  r.carry = false;
}

void dosHook(Regs& r) {
  uint8_t function = r.ah();
  if (function == 0x02) {
    if (r.dl() == LINE_FEED) {
      dosLineFeed(r);
      return;
    }
  } else if (function == 0x40 && (r.bx == 1 || r.bx == 2)) {
    writeToConsoleHandle(r);
    return;
  }
  previousDos(r);
}

void teletype(uint8_t ch) { video(0x0E, ch, 0, 0, 0); }

}  // namespace

ConsoleWindow consoleWindow = INITIAL_WINDOW;
volatile int16_t statusBusy = 0;

void writeCharAdvance(uint8_t ch) {
  video(0x09, ch, consoleWindow.localAttribute, 1, 0);
  Regs cur;
  video(0x03, 0, 0, 0, 0, &cur);
  int next = cur.dl() + 1;
  if (next <= 79) {
    video(0x02, 0, 0, 0, hiLo(cur.dh(), static_cast<uint8_t>(next)));
  } else if (!statusBusy) {
    teletype('\r');
    teletype(LINE_FEED);
  } else {
    setCursor(25, 1);
  }
}

void localPutChar(uint8_t ch) {
  if (ch < 32)
    teletype(ch);
  else
    writeCharAdvance(ch);
}

void localPrint(const char* text) {
  for (const char* p = text; *p; ++p) {
    auto ch = static_cast<uint8_t>(*p);
    if (ch < 32 || ch >= 128)
      teletype(ch);
    else
      writeCharAdvance(ch);
  }
}

namespace {

[[gnu::always_inline]] inline void dosOutput(char ch) {
  Regs r;
  r.ax = 0x0200;
  r.dx = static_cast<uint8_t>(ch);
  int86(VEC_DOS, r);
}

[[gnu::noinline]] void dosOutputEach(const char* text) {
  for (const char* p = text; *p; ++p) dosOutput(*p);
}

}  // namespace

// A picture goes out a byte at a time, so a text of one byte takes the call
// alone, without the registers a loop would keep.
void consoleWrite(const char* text) {
  if (text[0] != '\0' && text[1] == '\0') {
    dosOutput(text[0]);
    return;
  }
  dosOutputEach(text);
}

void setLocalColour(int attribute) { consoleWindow.localAttribute = static_cast<uint8_t>(attribute & 0xFF); }

uint8_t localColour() { return consoleWindow.localAttribute; }

void setCursor(int row, int column) {
  video(0x02, 0, 0, 0, hiLo(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1)));
}

int cursorRow() {
  Regs r;
  video(0x03, 0, 0, 0, 0, &r);
  return r.dh() + 1;
}

int cursorColumn() {
  Regs r;
  video(0x03, 0, 0, 0, 0, &r);
  return r.dl() + 1;
}

void fullScreenWindow() {
  disableInterrupts();
  consoleWindow.windowBottom = 24;
  enableInterrupts();
  video(0x02, 0, 0, 0, hiLo(22, 0));
}

void protectStatusLines() {
  Regs r;
  video(0x03, 0, 0, 0, 0, &r);
  uint8_t row = r.dh();
  if (row == 23 || row == 24) {
    row = 22;
    video(0x02, 0, 0, 0, hiLo(row, r.dl()));
  }
  consoleWindow.windowBottom = row;
}

void clearLocalScreen() {
  fullScreenWindow();
  video(0x02, 0, 0, 0, 0);
  video(0x06, 0, hiLo(BLANK_ATTRIBUTE, 0), 0, hiLo(24, 79));
  minuteFlag = 1;  // the status line is drawn again
}

void installConsoleHooks() {
  if (hooked) return;
  previousVideo = getVector(VEC_VIDEO);
  previousDos = getVector(VEC_DOS);
  setVector(VEC_VIDEO, videoHook);
  setVector(VEC_DOS, dosHook);
  hooked = true;
}

void removeConsoleHooks() {
  if (!hooked) return;
  setVector(VEC_VIDEO, previousVideo);
  setVector(VEC_DOS, previousDos);
  hooked = false;
}

void resetConsole() {
  consoleWindow = INITIAL_WINDOW;
  statusBusy = 0;
  hooked = false;
  previousVideo = previousDos = nullptr;
}
