// The output layer: every character the door shows passes here and goes to
// the sysop's local screen, to the remote caller, or to both.
//
// Routing (session flags of session_flags.h):
//   printText   local by direct writes when displayOn; remote unless remoteOff
//   printAnsi   local through the ANSI console driver when displayOn; remote unless remoteOff
//   printLocal  local by direct writes when displayOn; never remote
//   printChar   local by direct writes when displayOn; remote through sendChar
//               (which sends nothing in local mode or without an active port)
// The local copy of printText and printChar never interprets escape
// sequences; printAnsi exists for text that holds them. What goes to the
// caller is in the caller's charset (caller_charset.h); the local copy is
// always CP437.
//
// Colours: the door's colour numbers 0-17 are at once the local attribute and
// an index into COLOUR_SEQUENCES, the ANSI sequence for the caller:
//   0 "\x1b[0m"          6 "\x1b[0;33;40m"   12 "\x1b[1;31;40m"
//   1 "\x1b[34;40;40m"   7 "\x1b[0;37;40m"   13 "\x1b[1;35;40m"
//   2 "\x1b[0;32;40m"    8 "\x1b[1;30;40m"   14 "\x1b[1;33;40m"
//   3 "\x1b[0;36;40m"    9 "\x1b[1;34;40m"   15 "\x1b[1;37;40m"
//   4 "\x1b[0;31;40m"   10 "\x1b[1;32;40m"   16 "\x1b[0;30;47m"
//   5 "\x1b[0;35;40m"   11 "\x1b[1;36;40m"   17 "\x1b[0;31;47m"
// Colour 1 alone keeps an earlier bold on (no reset parameter); 16 and 17 are
// black and red on white for the caller but attributes 10h and 11h locally.
// Nothing here reports an error or blocks, except sendString on a full
// transmit queue.
#pragma once

#include <cstdint>

constexpr int COLOUR_COUNT = 18;
extern const char* const COLOUR_SEQUENCES[COLOUR_COUNT];

void printText(const char* text);
void printAnsi(const char* text);
void printLocal(const char* text);
void printChar(uint8_t ch);
void newLine();
void eraseChars(int16_t count);
// Colours outside 0-17, and every colour for a caller without ANSI, become 7.
void setColour(int16_t colour);
// Nothing once sessionEnded is set; "\x1b[2J" with ANSI control, else a form
// feed to the caller and "\x1b[2J" to the local console driver.
void clearScreen();
