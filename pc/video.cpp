// BIOS video service over the 80x25 grid.
#include "pc/video.h"

#include <cstring>


VideoGrid videoGrid;

void VideoGrid::clear(uint8_t attribute) {
  for (auto& row : cells)
    for (auto& cell : row) cell = VideoCell{' ', attribute};
  markRows(0, SCREEN_ROWS - 1);
}

void VideoGrid::scrollUp(int lines, int top, int left, int bottom, int right, uint8_t attribute) {
  if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
  if (right >= SCREEN_COLUMNS) right = SCREEN_COLUMNS - 1;
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // AL = 0 clears the rectangle
  // The kept rows move as blocks: one block when they span the whole width
  // (a text that runs off the bottom scrolls the window once a line).
  int kept = height - lines;
  size_t width = static_cast<size_t>(right - left + 1);
  if (width == SCREEN_COLUMNS) {
    if (kept > 0) std::memmove(&cells[top][0], &cells[top + lines][0], static_cast<size_t>(kept) * sizeof cells[0]);
  } else {
    for (int r = top; r < top + kept; ++r)
      std::memcpy(&cells[r][left], &cells[r + lines][left], width * sizeof(VideoCell));
  }
  for (int r = top + kept; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells[r][c] = VideoCell{' ', attribute};
  markRows(top, bottom);
}

const char* VideoGrid::rowText(int row) const {
  static char text[SCREEN_COLUMNS + 1];
  int end = 0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    char ch = static_cast<char>(cells[row][c].character);
    text[c] = ch ? ch : ' ';
    if (ch != ' ' && ch != 0) end = c + 1;
  }
  text[end] = '\0';
  return text;
}

void VideoGrid::teletype(uint8_t ch, void (*wrap)()) {
  switch (ch) {
    case '\r':
      cursorColumn = 0;
      break;
    case '\n':
      if (cursorRow >= SCREEN_ROWS - 1)
        scrollUp(1, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, cells[SCREEN_ROWS - 1][0].attribute);
      else
        ++cursorRow;
      break;
    case '\b':
      if (cursorColumn > 0) --cursorColumn;
      break;
    case '\a':
      ++bells;
      break;
    default:
      cells[cursorRow][cursorColumn].character = ch;
      markRow(cursorRow);
      if (++cursorColumn >= SCREEN_COLUMNS) {
        cursorColumn = 0;
        if (wrap)
          wrap();
        else
          teletype('\n');
      }
  }
  dirty = true;
}

namespace {

// The BIOS wraps by a line feed of its own, through the vector.
void lineFeedThroughVector() {
  Regs lf;
  lf.ax = hiLo(0x0E, '\n');
  int86(VEC_VIDEO, lf);
}

// Every function but the two calls of a printable byte of console output.
[[gnu::noinline]] void cursorScrollReadWriteOrTeletype(Regs& r) {
  VideoGrid& g = videoGrid;
  switch (r.ah()) {
    case 0x03:
      r.dx = hiLo(g.cursorRow, g.cursorColumn);
      r.cx = 0x0607;  // underline cursor shape
      break;
    case 0x06:
      g.scrollUp(r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
      break;
    case 0x08: {
      const VideoCell& cell = g.cells[g.cursorRow][g.cursorColumn];
      r.ax = hiLo(cell.attribute, cell.character);
      break;
    }
    case 0x09: {
      int count = r.cx;
      for (int c = g.cursorColumn, row = g.cursorRow; count > 0 && row < SCREEN_ROWS; --count) {
        g.cells[row][c] = VideoCell{r.al(), r.bl()};
        g.markRow(row);
        if (++c >= SCREEN_COLUMNS) {
          c = 0;
          ++row;
        }
      }
      g.dirty = true;
      break;
    }
    case 0x0E:
      g.teletype(r.al(), lineFeedThroughVector);
      break;
    default:
      break;
  }
}

}  // namespace

void biosVideoService(Regs& r) {
  VideoGrid& g = videoGrid;
  uint8_t function = r.ah();
  // A character written and the cursor moved on: the calls of every printable
  // byte of console output, served before anything else with nothing to save.
  if (function == 0x09 && r.cx == 1) {
    g.cells[g.cursorRow][g.cursorColumn] = VideoCell{r.al(), r.bl()};
    g.markRow(g.cursorRow);
    return;
  }
  if (function == 0x02) {
    g.cursorRow = r.dh() < SCREEN_ROWS ? r.dh() : SCREEN_ROWS - 1;
    g.cursorColumn = r.dl() < SCREEN_COLUMNS ? r.dl() : SCREEN_COLUMNS - 1;
    g.dirty = true;
    return;
  }
  cursorScrollReadWriteOrTeletype(r);
}

void resetVideo() {
  std::memset(&videoGrid, 0, sizeof videoGrid);
  videoGrid.clear(0x07);
}

void presentScreen() {
  if (!videoGrid.dirty) return;
  videoGrid.dirty = false;
  pcBackend().present(videoGrid);
  videoGrid.dirtyRows = 0;
}
