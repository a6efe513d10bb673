// ANSI.SYS-style interpreter.
#include "pc/ansi_console.h"

#include "pc/pc.h"
#include "pc/video.h"

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
constexpr uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int clampRow(int r) { return r < 0 ? 0 : (r >= SCREEN_ROWS ? SCREEN_ROWS - 1 : r); }
int clampColumn(int c) { return c < 0 ? 0 : (c >= SCREEN_COLUMNS ? SCREEN_COLUMNS - 1 : c); }

}  // namespace

void BiosVideoOps::setCursor(int row, int column) {
  Regs r;
  r.ax = 0x0200;
  // Function 02h takes the row in DH and the column in DL, both 0-based. The casts cut to a byte,
  // so the caller must pass a position already on the screen, as finishSequence does by clamping.
  r.dx = hiLo(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
  int86(VEC_VIDEO, r);
}

void BiosVideoOps::getCursor(int& row, int& column) {
  row = videoGrid.cursorRow;
  column = videoGrid.cursorColumn;
}

void BiosVideoOps::writeCharAttr(uint8_t ch, uint8_t attribute, int count) {
  Regs r;
  r.ax = hiLo(0x09, ch);
  r.bx = attribute;
  r.cx = static_cast<uint16_t>(count);
  int86(VEC_VIDEO, r);
}

void BiosVideoOps::teletype(uint8_t ch) {
  Regs r;
  r.ax = hiLo(0x0E, ch);
  int86(VEC_VIDEO, r);
}

namespace {

// Out of line, and on the one set of BIOS operations (they keep no state),
// so that writeAdvance's common case keeps nothing live across its calls.
[[gnu::noinline]] void wrapLine() {
  ansi_detail::biosVideo.teletype('\r');
  ansi_detail::biosVideo.teletype('\n');
}

}  // namespace

void BiosVideoOps::writeAdvance(uint8_t ch, uint8_t attribute) {
  Regs write;
  write.ax = hiLo(0x09, ch);
  write.bx = attribute;
  write.cx = 1;
  int86(VEC_VIDEO, write);
  // Function 09h leaves the cursor where it was, so this is still the column of the byte just
  // written. Column 78 moves on to 79; column 79 wraps.
  uint8_t column = videoGrid.cursorColumn;
  if (column >= SCREEN_COLUMNS - 1) {
    wrapLine();
    return;
  }
  Regs place;
  place.ax = 0x0200;
  place.dx = hiLo(videoGrid.cursorRow, static_cast<uint8_t>(column + 1));
  int86(VEC_VIDEO, place);
}

void BiosVideoOps::scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) {
  Regs r;
  // To the BIOS a line count of 0 means blanking the whole window, which is how clearScreen uses
  // it.
  r.ax = hiLo(0x06, static_cast<uint8_t>(lines));
  r.bx = hiLo(attribute, 0);
  r.cx = hiLo(static_cast<uint8_t>(top), static_cast<uint8_t>(left));
  r.dx = hiLo(static_cast<uint8_t>(bottom), static_cast<uint8_t>(right));
  int86(VEC_VIDEO, r);
}

void GridVideoOps::setCursor(int row, int column) {
  // Clamped before the cast: a row of -1 would otherwise become 255.
  grid_.cursorRow = static_cast<uint8_t>(clampRow(row));
  grid_.cursorColumn = static_cast<uint8_t>(clampColumn(column));
}

void GridVideoOps::getCursor(int& row, int& column) {
  row = grid_.cursorRow;
  column = grid_.cursorColumn;
}

void GridVideoOps::writeCharAttr(uint8_t ch, uint8_t attribute, int count) {
  // A run stops at the right edge and never continues on the next row; the cursor stays put.
  for (int c = grid_.cursorColumn; count > 0 && c < SCREEN_COLUMNS; --count, ++c)
    grid_.cells[grid_.cursorRow][c] = VideoCell{ch, attribute};
  grid_.markRow(grid_.cursorRow);
}

void GridVideoOps::teletype(uint8_t ch) { grid_.teletype(ch); }

void GridVideoOps::scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) {
  grid_.scrollUp(lines, top, left, bottom, right, attribute);
}

void AnsiConsole::reset() {
  // The parameters and the private mark need no reset, since the '[' of the next sequence sets
  // them up. The cursor and formFeedClears are left alone.
  state_ = State::Text;
  lastParam_ = 0;
  attribute_ = 0x07;
  savedRow_ = savedColumn_ = 0;
}

void AnsiConsole::write(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) put(static_cast<uint8_t>(bytes[i]));
}

void VideoOps::writeAdvance(uint8_t ch, uint8_t attribute) {
  writeCharAttr(ch, attribute, 1);
  int row, column;
  getCursor(row, column);
  if (column < SCREEN_COLUMNS - 1) {
    setCursor(row, column + 1);
  } else {
    teletype('\r');
    teletype('\n');
  }
}

void AnsiConsole::putControl(uint8_t byte) {
  switch (state_) {
    case State::Csi:  // its digits and semicolons never come here
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Text;
        if (privateMode_) return;
        if (byte == 'm')  // colours: most sequences of a picture
          selectGraphics();
        else
          finishSequence(byte);
      } else if (byte == '?' || byte == '=') {
        privateMode_ = true;
      } else if (byte < 0x20 || byte > 0x7E) {
        state_ = State::Text;  // a broken sequence: give the byte its ordinary meaning
        // The state is Text by now, so this goes one level deep at most; an ESC here starts a new
        // sequence.
        put(byte);
      }
      // Other bytes from 20h to 3Fh, such as a space, change nothing and the sequence goes on.
      return;
    case State::Escape:  // anything but the '[' of a sequence
      state_ = State::Text;  // a lone ESC and the byte after it are dropped
      return;
    case State::Text:  // a control byte other than ESC
      if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') {
        ops_.teletype(byte);
      } else if (byte == 0x0C && formFeedClears) {
        clearScreen();
      } else {
        // NUL and tab land here too: they are drawn as glyphs, with no tab stops.
        ops_.writeAdvance(byte, attribute_);
      }
      return;
  }
}

void AnsiConsole::finishSequence(uint8_t final) {
  int row, column;
  ops_.getCursor(row, column);
  int n = params_[0] > 0 ? params_[0] : 1;
  switch (final) {
    case 'H':
    case 'f': {
      int r = params_[0] > 0 ? params_[0] : 1;
      // Without the lastParam_ test a stale value would count: after ESC[10;20H, ESC[5H still
      // finds 20 in params_[1], yet means column 1.
      int c = (lastParam_ >= 1 && params_[1] > 0) ? params_[1] : 1;
      ops_.setCursor(clampRow(r - 1), clampColumn(c - 1));
      break;
    }
    case 'A':
      ops_.setCursor(clampRow(row - n), column);
      break;
    case 'B':
      ops_.setCursor(clampRow(row + n), column);
      break;
    case 'C':
      ops_.setCursor(row, clampColumn(column + n));
      break;
    case 'D':
      ops_.setCursor(row, clampColumn(column - n));
      break;
    case 'J':
      // ESC[J, ESC[0J and ESC[1J do nothing.
      if (params_[0] == 2) clearScreen();
      break;
    case 'K':
      // At column 70 this blanks the 10 cells 70 to 79, and the cursor stays at 70.
      ops_.writeCharAttr(' ', attribute_, SCREEN_COLUMNS - column);
      break;
    case 's':
      savedRow_ = row;
      savedColumn_ = column;
      break;
    case 'u':
      ops_.setCursor(savedRow_, savedColumn_);
      break;
    default:
      break;
  }
}

void AnsiConsole::clearScreen() {
  ops_.scrollUp(0, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, attribute_);
  ops_.setCursor(0, 0);
}

// Parameters apply from left to right, each to the result of the one before. ESC[0;1;33;44m gives
// 07h, 0Fh, 0Eh and finally 1Eh; ESC[m has the single parameter 0 and resets.
void AnsiConsole::selectGraphics() {
  for (int i = 0; i <= lastParam_; ++i) {
    int p = params_[i];
    uint8_t a = attribute_;
    if (p >= 30 && p <= 37) {
      // Bit 3 is kept, so 1;31 and 31;1 both end at 0Ch after a reset.
      a = static_cast<uint8_t>((a & 0xF8) | ANSI_TO_PC[p - 30]);
    } else if (p <= 1) {  // reset or bold, in either order in a picture: no branch between them
      a = p == 0 ? 0x07 : a | 0x08;
    } else if (p >= 40 && p <= 47) {
      // Bit 7 is blink, so a background has three bits and no bright form.
      a = static_cast<uint8_t>((a & 0x8F) | (ANSI_TO_PC[p - 40] << 4));
    } else if (p == 5) {
      a |= 0x80;
    } else if (p == 7) {
      // Swaps the two colours while blink and bold stay in place: 1Eh becomes 69h, and a second 7
      // swaps them back.
      a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4));
    } else if (p == 8) {
      // The foreground takes the background's colour and loses bold: 1Eh becomes 11h. The old
      // foreground is not kept, so only a new colour or a reset shows text again.
      a = static_cast<uint8_t>((a & 0xF0) | ((a >> 4) & 0x07));
    }
    attribute_ = a;
  }
}

// Constant-initialised, so reaching the driver costs no guard per byte.
constinit BiosVideoOps ansi_detail::biosVideo;
// Its constructor only binds a reference to biosVideo, whose address is a constant, so this one
// can be constant-initialised as well.
constinit DosConsoleDriver ansi_detail::dosConsoleDriver;
