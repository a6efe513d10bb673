// The ANSI console interpreter on sequences real ANSI art and doors send.
#include <gtest/gtest.h>

#include <string>

#include "pc/ansi_console.h"
#include "sim/sim_pc.h"
#include "pc/video.h"

namespace {

struct Render {
  CallerScreen screen;
  explicit Render(const std::string& bytes) { screen.feed(bytes); }
  const VideoCell& cell(int r, int c) const { return screen.grid().cells[r][c]; }
  int row() const { return screen.grid().cursorRow; }
  int column() const { return screen.grid().cursorColumn; }
};

TEST(AnsiConsole, cursorPositionAndMoves) {
  struct Case {
    const char* bytes;
    int row, column;  // 0-based, after the bytes
  };
  const Case cases[] = {
      {"\x1b[5;10H", 4, 9},     {"\x1b[H", 0, 0},           {"\x1b[;7f", 0, 6},
      {"\x1b[5;10H\x1b[2A", 2, 9}, {"\x1b[5;10H\x1b[B", 5, 9}, {"\x1b[5;10H\x1b[3C\x1b[D", 4, 11},
      {"\x1b[99;99H", 24, 79},  {"\x1b[3;3H\x1b[s\x1b[20;1Hxx\x1b[u", 2, 2},
      {"\x1b[1;80Hx", 1, 0},    // the 80th column wraps
      {"\x1b[5;10H\x1b[3H", 2, 0},  // a column the sequence does not give is 1, whatever came before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Render r(c.bytes);
    EXPECT_EQ(r.row(), c.row);
    EXPECT_EQ(r.column(), c.column);
  }
}

TEST(AnsiConsole, graphicsRenditionToPcAttributes) {
  struct Case {
    const char* sgr;
    uint8_t attribute;
  };
  const Case cases[] = {
      {"\x1b[0m", 0x07},         {"\x1b[1;31;40m", 0x0C},  {"\x1b[0;36;40m", 0x03}, {"\x1b[34;40;40m", 0x01},
      {"\x1b[0;30;47m", 0x70},   {"\x1b[1;33;44m", 0x1E},  {"\x1b[5;37m", 0x87},    {"\x1b[7m", 0x70},
      {"\x1b[1m\x1b[32m", 0x0A}, {"\x1b[m", 0x07},         {"\x1b[1;m", 0x07},
      // Sixteen parameters at most: the digits after a 17th semicolon still go to the 16th (31, red).
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;3;1m", 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr + 1);
    Render r(std::string(c.sgr) + "X");
    EXPECT_EQ(r.cell(0, 0).character, 'X');
    EXPECT_EQ(r.cell(0, 0).attribute, c.attribute);
  }
}

TEST(AnsiConsole, eraseScreenAndLine) {
  Render r("abcdef\r\nghij\x1b[1;3H\x1b[K");
  EXPECT_EQ(r.screen.row(0), "ab");
  EXPECT_EQ(r.screen.row(1), "ghij");
  Render cleared("abc\r\n\x1b[2Jx");
  EXPECT_EQ(cleared.screen.text(), "x");
}

TEST(AnsiConsole, cp437GraphicsAreCharactersAndBrokenSequencesRecover) {
  Render r("\xc9\xcd\xbb\x1b[12\r\nok\x1b[?7hz");
  EXPECT_EQ(r.cell(0, 0).character, 0xC9);
  EXPECT_EQ(r.cell(0, 2).character, 0xBB);
  EXPECT_EQ(r.screen.row(1), "okz");  // the private mode set is swallowed
}

TEST(AnsiConsole, hugeParametersDoNotOverflow) {
  Render r("\x1b[99999999999999999999;99999999999999999999Hq");
  // Clamped to the last cell; writing it wraps and scrolls, as on the PC.
  EXPECT_EQ(r.cell(23, 79).character, 'q');
}

}  // namespace
