// The poll application's one handle on the screen and the keyboard.
//
// A stateless facade: each member forwards to one operation of the output or
// input layer, which route text to the local screen and the caller, apply
// ANSI colours when the caller has them, and watch the session limits while
// waiting for keys. The print members return the terminal, so that a line can
// be written as one chain:
//     terminal.print("Adding ").print(minutes).print(" minutes to your time...");
// Texts are NUL-terminated CP437 strings sent byte for byte. Nothing here
// reports an error; a key wait gives 1 once sessionEnded is set.
#pragma once

#include <cstdint>

class Terminal {
 public:
  void clearScreen();
  // Sends a file's bytes unchanged through the ANSI output, one at a time
  // (a 1Ah byte included); a file that cannot be opened sends nothing.
  void showFile(const char* path);
  void setColour(int16_t colour);
  void newLine();
  // Formats into 256 bytes (at most 255 characters; the rest is cut).
  void printFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Terminal& print(const char* text);
  Terminal& print(int16_t value);
  Terminal& print(int32_t value);
  void pause();      // " Press (Enter) to continue: "
  uint16_t getKey(); // next key, or 1 when the session ends
};

extern Terminal terminal;
