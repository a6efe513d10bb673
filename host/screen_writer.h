// The bytes of one screen update for the sysop's terminal, written at once.
//
// Curses flushes its output at every cursor jump and once more to put the
// attributes back, so one present cost a handful of writes, each a wake-up of
// the terminal at the other end. This writer takes the changed cells of a
// present, turns them into the terminal's own strings (terminfo, as loaded by
// curses' newterm: cursor addressing, colours, bold, blink, reverse, the
// line-drawing set) and hands them to the terminal in one write.
//
// Curses keeps the terminal's modes, its description and the way out
// (endwin); it draws nothing itself once this writer is in use, so before
// curses touches the terminal again (endwin, a shell) `release` puts the
// attributes back to normal, which is what curses believes them to be.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_glyphs.h"

class ScreenWriter {
 public:
  // Reads the terminal's strings; false when it cannot address the cursor
  // (then curses draws, as before).
  bool start(GlyphMode glyphs, bool colours, bool sixteenColours);
  bool usable() const { return usable_; }

  // Starts over on a cleared terminal: nothing is assumed about it.
  void clearAll();
  // One cell: a CP437 byte with its PC attribute, at a 0-based position.
  void cell(int row, int column, uint8_t character, uint8_t attribute);
  // Plain text in reverse video (the notice of a small terminal).
  void notice(int row, int column, const std::string& text);
  // Where the cursor rests after the update.
  void cursor(int row, int column);
  // Writes what was gathered, in one write when the terminal takes it all.
  void flush();
  // Attributes and character set back to normal (and flushed).
  void release();

  // Terminal width and height the writer must know about to stay off the
  // last cell where writing would scroll.
  void setSize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
  }

 private:
  void moveTo(int row, int column);
  void setAttribute(uint8_t attribute);
  void setLineDrawing(bool on);
  void put(const char* capability);

  bool usable_ = false;
  GlyphMode glyphs_ = GlyphMode::Utf8;
  bool colours_ = false;
  bool sixteenColours_ = false;
  bool marginGlitch_ = false;  // writing the last column leaves the cursor there (xenl)
  const char* cup_ = nullptr;
  const char* clear_ = nullptr;
  const char* sgr0_ = nullptr;
  const char* bold_ = nullptr;
  const char* blink_ = nullptr;
  const char* reverse_ = nullptr;
  const char* setaf_ = nullptr;
  const char* setab_ = nullptr;
  const char* smacs_ = nullptr;
  const char* rmacs_ = nullptr;
  char acs_[128] = {};  // line-drawing letter -> the terminal's byte for it

  std::string out_;
  int rows_ = 25;
  int columns_ = 80;
  int cursorRow_ = -1;  // where the terminal's cursor is; -1 not known
  int cursorColumn_ = -1;
  int attribute_ = -1;  // the PC attribute in force; -1 not known
  bool lineDrawing_ = false;
};
