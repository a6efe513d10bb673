// The sysop's screen as one stream of terminal strings: what the writer sends
// for a whole screen and then for scattered changes, drawn again through an
// ANSI interpreter, must give back every cell and attribute it was handed.
// The "ansi" description is the PC's own kind of terminal, so the
// interpreter understands all it sends, line-drawing set included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "host/screen_writer.h"
#include "sim/sim_pc.h"
#include "pc/video.h"

// Last: the terminal description's header names its capabilities as macros.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {

constexpr int ROWS = SCREEN_ROWS;
constexpr int COLUMNS = SCREEN_COLUMNS;

// What the writer hands the terminal (standard output) on a flush, caught in
// a file for the length of the flush alone.
std::string flushed(ScreenWriter& writer) {
  std::fflush(stdout);
  FILE* file = std::tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(file), STDOUT_FILENO);
  writer.flush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string bytes;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

void expectSame(const VideoGrid& want, const VideoGrid& got) {
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLUMNS; ++c) {
      if (r == ROWS - 1 && c == COLUMNS - 1) continue;  // left alone: writing it would scroll
      ASSERT_EQ(got.cells[r][c].character, want.cells[r][c].character) << "row " << r << " column " << c;
      ASSERT_EQ(got.cells[r][c].attribute, want.cells[r][c].attribute) << "row " << r << " column " << c;
    }
}

TEST(ScreenWriter, wholeScreensAndScatteredChangesComeBackCellForCell) {
  int error = 0;
  int devNull = open("/dev/null", O_WRONLY);
  ASSERT_EQ(setupterm(const_cast<char*>("ansi"), devNull, &error), OK) << "no terminfo entry for ansi";

  // Single-line box parts survive the line-drawing set; double ones would
  // come back single.
  const std::string boxes = "\xDA\xBF\xC0\xD9\xC4\xB3";
  struct Case {
    GlyphMode mode;
    std::string extraGlyphs;
  };
  for (const Case& mode : {Case{GlyphMode::Ascii, ""}, Case{GlyphMode::LineDrawing, boxes}}) {
    SCOPED_TRACE(static_cast<int>(mode.mode));
    ScreenWriter writer;
    ASSERT_TRUE(writer.start(mode.mode, true, false));
    writer.setSize(ROWS, COLUMNS);
    std::mt19937 random(20261223);
    std::string glyphs = "AZaz09 .,:-+#" + mode.extraGlyphs;
    auto randomCell = [&] {
      // Every foreground, every background, blink now and then.
      uint8_t attribute = static_cast<uint8_t>(random() % 16 | (random() % 8) << 4 | (random() % 7 == 0 ? 0x80 : 0));
      return VideoCell{static_cast<uint8_t>(glyphs[random() % glyphs.size()]), attribute};
    };

    VideoGrid want{};
    writer.clearAll();
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLUMNS; ++c) {
        want.cells[r][c] = randomCell();
        writer.cell(r, c, want.cells[r][c].character, want.cells[r][c].attribute);
      }
    writer.cursor(10, 20);
    CallerScreen screen;
    screen.feed(flushed(writer));
    expectSame(want, screen.grid());
    EXPECT_EQ(screen.grid().cursorRow, 10);
    EXPECT_EQ(screen.grid().cursorColumn, 20);

    // Runs and single cells, some ending at the right margin, in row order as
    // a present hands them over; the rest of the screen must stay as it was.
    for (int round = 0; round < 5; ++round) {
      for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
          bool change = random() % 9 == 0 || (c >= COLUMNS - 3 && random() % 3 == 0);
          if (!change) continue;
          want.cells[r][c] = randomCell();
          writer.cell(r, c, want.cells[r][c].character, want.cells[r][c].attribute);
        }
      writer.cursor(round, round * 7);
      screen.feed(flushed(writer));
      expectSame(want, screen.grid());
      EXPECT_EQ(screen.grid().cursorColumn, round * 7);
    }
  }
  del_curterm(cur_term);
  close(devNull);
}

}  // namespace
