// One write per screen update. See screen_writer.h.
#include "host/screen_writer.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <cerrno>

#include "pc/cp437.h"

namespace {

// PC colour order (black blue green cyan red magenta brown white) as the
// terminal numbers its colours.
const int PC_TO_TERMINAL[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string* target = nullptr;

int appendByte(int byte) {
  target->push_back(static_cast<char>(byte));
  return byte;
}

const char* capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  return (s && s != reinterpret_cast<char*>(-1) && *s) ? s : nullptr;
}

}  // namespace

bool ScreenWriter::start(GlyphMode glyphs, bool colours, bool sixteenColours) {
  glyphs_ = glyphs;
  colours_ = colours;
  sixteenColours_ = sixteenColours;
  cup_ = capability("cup");
  clear_ = capability("clear");
  sgr0_ = capability("sgr0");
  bold_ = capability("bold");
  blink_ = capability("blink");
  reverse_ = capability("rev");
  setaf_ = capability("setaf");
  setab_ = capability("setab");
  smacs_ = capability("smacs");
  rmacs_ = capability("rmacs");
  marginGlitch_ = tigetflag(const_cast<char*>("xenl")) > 0;
  if (const char* pairs = capability("acsc"))
    for (const char* p = pairs; p[0] && p[1]; p += 2)
      if (static_cast<unsigned char>(p[0]) < sizeof acs_) acs_[static_cast<unsigned char>(p[0])] = p[1];
  if (!smacs_ || !rmacs_) glyphs_ = glyphs_ == GlyphMode::LineDrawing ? GlyphMode::Ascii : glyphs_;
  usable_ = cup_ && clear_ && sgr0_ && (!colours_ || (setaf_ && setab_));
  out_.clear();
  cursorRow_ = cursorColumn_ = attribute_ = -1;
  lineDrawing_ = false;
  // Some terminals switch to the line-drawing set only once it has been
  // named as their second set (screen and tmux: SO and SI).
  if (usable_ && glyphs_ == GlyphMode::LineDrawing) {
    put(capability("enacs"));
    flush();
  }
  return usable_;
}

void ScreenWriter::put(const char* s) {
  if (!s) return;
  target = &out_;
  tputs(s, 1, appendByte);  // also drops any padding the description asks for
}

void ScreenWriter::moveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  put(tiparm(cup_, row, column));
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenWriter::setLineDrawing(bool on) {
  if (on == lineDrawing_) return;
  put(on ? smacs_ : rmacs_);
  lineDrawing_ = on;
}

void ScreenWriter::setAttribute(uint8_t attribute) {
  if (attribute_ == attribute) return;
  setLineDrawing(false);  // not every terminal's reset leaves the line-drawing set
  put(sgr0_);
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  if (colours_) {
    if (!sixteenColours_ && (fg & 8)) put(bold_);
    int terminalFg = PC_TO_TERMINAL[fg & 7] + ((sixteenColours_ && (fg & 8)) ? 8 : 0);
    put(tiparm(setaf_, terminalFg));
    put(tiparm(setab_, PC_TO_TERMINAL[bg]));
  } else if (bg != 0) {
    put(reverse_);
  }
  if (attribute & 0x80) put(blink_);
  attribute_ = attribute;
}

void ScreenWriter::clearAll() {
  setLineDrawing(false);
  put(sgr0_);  // a cleared terminal takes the background in force
  put(clear_);
  attribute_ = -1;
  cursorRow_ = cursorColumn_ = 0;
}

void ScreenWriter::cell(int row, int column, uint8_t character, uint8_t attribute) {
  // The last cell of a terminal without the margin glitch scrolls it when
  // written, so it is left as it is.
  if (row == rows_ - 1 && column == columns_ - 1 && !marginGlitch_) return;
  moveTo(row, column);
  setAttribute(attribute);
  char letter = glyphs_ == GlyphMode::LineDrawing ? lineDrawingLetter(character) : 0;
  if (letter && acs_[static_cast<unsigned char>(letter)]) {
    setLineDrawing(true);
    out_.push_back(acs_[static_cast<unsigned char>(letter)]);
  } else if (glyphs_ == GlyphMode::Utf8) {
    setLineDrawing(false);
    char utf8[5];
    cp437ToUtf8(character, utf8);
    out_ += utf8;
  } else {
    setLineDrawing(false);
    out_.push_back(asciiStandIn(character));
  }
  // At the right margin the cursor waits or wraps, depending on the terminal.
  cursorColumn_ = column + 1 < columns_ ? column + 1 : -1;
  if (cursorColumn_ < 0) cursorRow_ = -1;
}

void ScreenWriter::notice(int row, int column, const std::string& text) {
  moveTo(row, column);
  setLineDrawing(false);
  put(sgr0_);
  put(reverse_);
  attribute_ = -1;
  out_ += text;
  cursorRow_ = cursorColumn_ = -1;
}

void ScreenWriter::cursor(int row, int column) { moveTo(row, column); }

void ScreenWriter::flush() {
  const char* p = out_.data();
  size_t left = out_.size();
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;  // the terminal is gone; the next update starts over
    }
  }
  out_.clear();
}

void ScreenWriter::release() {
  setLineDrawing(false);
  put(sgr0_);
  attribute_ = -1;
  cursorRow_ = cursorColumn_ = -1;
  flush();
}
