// Output layer: local and remote routing, colours, clear screen.
#include "terminal/output.h"

#include "terminal/session_flags.h"
#include "terminal/caller_charset.h"
#include "terminal/console.h"

const char* const COLOUR_SEQUENCES[COLOUR_COUNT] = {
    "\x1b[0m",       "\x1b[34;40;40m", "\x1b[0;32;40m", "\x1b[0;36;40m", "\x1b[0;31;40m", "\x1b[0;35;40m",
    "\x1b[0;33;40m", "\x1b[0;37;40m",  "\x1b[1;30;40m", "\x1b[1;34;40m", "\x1b[1;32;40m", "\x1b[1;36;40m",
    "\x1b[1;31;40m", "\x1b[1;35;40m",  "\x1b[1;33;40m", "\x1b[1;37;40m", "\x1b[0;30;47m", "\x1b[0;31;47m",
};

namespace {

constexpr int16_t DEFAULT_COLOUR = 7;
// The PC's ANSI driver and the BBS terminal programs home the cursor on a
// clear; VT100-family terminals (xterm, PuTTY, telnet and serial programs in
// a terminal window, web terminals) leave it where it was, so the home goes
// after the clear for them. Terminals that already home see no change.
const char CLEAR_SEQUENCE[] = "\x1b[2J\x1b[H";
const char FORM_FEED[] = "\x0c";

void localDirect(const char* text) {
  for (const char* p = text; *p; ++p) localPutChar(static_cast<uint8_t>(*p));
}

}  // namespace

void printText(const char* text) {
  if (callerTerminal.displayOn) localDirect(text);
  if (!remoteOff) sendCallerText(text);
}

void printAnsi(const char* text) {
  if (callerTerminal.displayOn) consoleWrite(text);
  if (!remoteOff) sendCallerText(text);
}

void printLocal(const char* text) {
  if (callerTerminal.displayOn) localDirect(text);
}

void printChar(uint8_t ch) {
  if (callerTerminal.displayOn) localPutChar(ch);
  sendCallerChar(ch);
}

void newLine() { printText("\r\n"); }

void eraseChars(int16_t count) {
  for (int16_t i = 0; i < count; ++i) printText("\b \b");
}

void setColour(int16_t colour) {
  if (!callerTerminal.ansi || colour < 0 || colour >= COLOUR_COUNT) colour = DEFAULT_COLOUR;
  setLocalColour(colour);
  if (callerTerminal.ansi)
    printAnsi(COLOUR_SEQUENCES[colour]);
  else
    consoleWrite(COLOUR_SEQUENCES[colour]);
}

void clearScreen() {
  if (sessionEnded) return;
  if (callerTerminal.ansiControl) {
    printAnsi(CLEAR_SEQUENCE);
  } else {
    if (!remoteOff) sendCallerText(FORM_FEED);
    consoleWrite(CLEAR_SEQUENCE);
  }
}
