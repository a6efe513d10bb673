// Output routing: what reaches the caller and the local screen for each colour
// and clear-screen request, by the caller's ANSI facts and the display toggle.
#include <gtest/gtest.h>

#include "door/caller_info.h"
#include "terminal/console.h"
#include "terminal/output.h"
#include "pc/ansi_console.h"
#include "pc/video.h"
#include "tests/support/door_fixture.h"

namespace {

// Checks each output call at both of its ends: the bytes the caller received, and the local cells,
// row text or colour. takeCallerBytes() hands over what has gathered and empties it, so a second
// call shows only later output. The results turn on shared state, namely callerTerminal,
// sessionEnded and remoteOff, which the tests set before they print.
class Output : public DoorFixture {};

struct ColourCase {
  int16_t colour;
  bool ansi;
  const char* toCaller;
  uint8_t attribute;
};

TEST_F(Output, setColourRoutesSequenceAndAttribute) {
  // With ANSI, colours 0 to 17 here become the local attribute unchanged, even where 16 and 17
  // send a white background; 18 and -1 fall back to 7. Without ANSI even 12 leaves 7.
  const ColourCase cases[] = {
      {0, true, "\x1b[0m", 0},          {1, true, "\x1b[34;40;40m", 1},   {12, true, "\x1b[1;31;40m", 12},
      {16, true, "\x1b[0;30;47m", 16},  {17, true, "\x1b[0;31;47m", 17},  {18, true, "\x1b[0;37;40m", 7},
      {-1, true, "\x1b[0;37;40m", 7},   {12, false, "", 7},               {0, false, "", 7},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.colour << " ansi " << c.ansi);
    remoteCaller(c.ansi);
    pc->takeCallerBytes();
    setColour(c.colour);
    EXPECT_EQ(pc->takeCallerBytes(), c.toCaller);
    EXPECT_EQ(localColour(), c.attribute);
  }
}

TEST_F(Output, colourWithoutAnsiStillReachesTheLocalDriverWithDisplayOff) {
  remoteCaller(false);
  callerTerminal.displayOn = false;
  // Puts the driver in bright red first; had it stood at 7 already, the last check on it would
  // pass even if setColour() wrote nothing.
  consoleWrite("\x1b[1;31m");
  ASSERT_EQ(dosConsole().attribute(), 0x0C);
  setColour(12);
  // The local driver took "\x1b[0;37;40m" although the display is off.
  EXPECT_EQ(dosConsole().attribute(), 0x07);
  EXPECT_EQ(pc->takeCallerBytes(), "");
}

TEST_F(Output, clearScreenRouting) {
  struct Case {
    bool ansiControl;
    bool displayOn;
    bool ended;
    const char* toCaller;
    bool localCleared;
  };
  const Case cases[] = {
      {true, true, false, "\x1b[2J\x1b[H", true},
      {true, false, false, "\x1b[2J\x1b[H", false},
      {false, true, false, "\x0c", true},
      {false, false, false, "\x0c", true},  // the local copy ignores the toggle here
      {true, true, true, "", false},
      {false, true, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ansiControl " << c.ansiControl << " display " << c.displayOn << " ended "
                                    << c.ended);
    remoteCaller(c.ansiControl);
    callerTerminal.displayOn = c.displayOn;
    sessionEnded = c.ended;
    // A fresh marker for each pass, since an earlier case may have blanked the cell.
    videoGrid.cells[5][5].character = 'Q';
    pc->takeCallerBytes();
    clearScreen();
    EXPECT_EQ(pc->takeCallerBytes(), c.toCaller);
    EXPECT_EQ(videoGrid.cells[5][5].character == ' ', c.localCleared);
    // The next pass calls remoteCaller() before it sets this flag, so the ended state must not
    // carry over.
    sessionEnded = 0;
  }
}

TEST_F(Output, displayOffSilencesLocalTextButNotTheCaller) {
  remoteCaller(true);
  callerTerminal.displayOn = false;
  printText("hello");
  EXPECT_EQ(pc->takeCallerBytes(), "hello");
  EXPECT_EQ(pc->localRow(0), "");
  callerTerminal.displayOn = true;
  printLocal("only here");
  EXPECT_EQ(pc->takeCallerBytes(), "");
  // Starting at the first column also proves that the hidden "hello" left the local cursor where
  // it was.
  EXPECT_EQ(pc->localRow(0), "only here");
}

TEST_F(Output, remoteOffAndLocalModeSendNothing) {
  remoteCaller(true);
  remoteOff = 1;
  printText("a");
  printAnsi("b");
  EXPECT_EQ(pc->takeCallerBytes(), "");
  printChar('c');  // printChar does not look at remoteOff
  EXPECT_EQ(pc->takeCallerBytes(), "c");
  // Lifted so that the silence below comes from local mode alone, which stops printChar() too.
  remoteOff = 0;
  localCaller(true);
  printText("d");
  printChar('e');
  EXPECT_EQ(pc->takeCallerBytes(), "");
}

TEST_F(Output, eraseCharsCountsAndPrintTextNeverInterpretsEscapes) {
  remoteCaller(true);
  eraseChars(0);
  eraseChars(-3);
  EXPECT_EQ(pc->takeCallerBytes(), "");
  // Each erased character costs three bytes, backspace, space, backspace, so two make six.
  eraseChars(2);
  EXPECT_EQ(pc->takeCallerBytes(), "\b \b\b \b");
  // Cursor positions count from 1 and cells from 0, so the escape byte lands in cells[0][0].
  setCursor(1, 1);
  printText("\x1b[2J");  // shown locally as an arrow glyph and text, not a clear
  EXPECT_EQ(videoGrid.cells[0][0].character, 0x1B);
  EXPECT_EQ(pc->localRow(0).substr(1), "[2J");
}

}  // namespace
