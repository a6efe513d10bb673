// Terminal facade.
#include "poll/terminal_facade.h"

#include <cstdarg>
#include <cstdio>

#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/files.h"

Terminal terminal;

namespace {
constexpr int FORMAT_BUFFER = 256;
}

void Terminal::clearScreen() { ::clearScreen(); }

void Terminal::showFile(const char* path) {
  DosFile file;
  if (!file.open(path, DosAccess::Read)) return;
  // A title picture of any size is read in a few calls, not one per sector.
  char chunk[16384];
  int32_t n;
  while ((n = file.read(chunk, sizeof chunk)) > 0) {
    for (int32_t i = 0; i < n; ++i) {
      char one[2] = {chunk[i], '\0'};
      // A NUL byte cannot travel in a NUL-terminated text: it sends nothing,
      // as the one-character string it makes is empty.
      printAnsi(one);
    }
  }
}

void Terminal::setColour(int16_t colour) { ::setColour(colour); }

void Terminal::newLine() { ::newLine(); }

void Terminal::printFormatted(const char* format, ...) {
  char buffer[FORMAT_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  printText(buffer);
}

Terminal& Terminal::print(const char* text) {
  printText(text);
  return *this;
}

Terminal& Terminal::print(int16_t value) {
  char buffer[FORMAT_BUFFER];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  printText(buffer);
  return *this;
}

Terminal& Terminal::print(int32_t value) {
  char buffer[FORMAT_BUFFER];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
  printText(buffer);
  return *this;
}

void Terminal::pause() { waitEnter(); }

uint16_t Terminal::getKey() { return waitAnyKey(); }
