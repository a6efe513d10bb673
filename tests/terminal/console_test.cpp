// The local console's window: line feeds and cursor placements below the
// window scroll only the window, for the door's own output and for DOS writes.
#include <gtest/gtest.h>

#include <string>

#include "door/caller_info.h"
#include "terminal/console.h"
#include "pc/pc.h"
#include "pc/video.h"
#include "tests/support/door_fixture.h"

namespace {

class Console : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    installConsoleHooks();
    fillRows();
  }
  // Rows 0-24 each start with a letter, so scrolling shows.
  void fillRows() {
    for (int r = 0; r < 25; ++r) videoGrid.cells[r][0] = VideoCell{static_cast<uint8_t>('A' + r), 7};
  }
  void TearDown() override {
    removeConsoleHooks();
    DoorFixture::TearDown();
  }
  char rowLetter(int r) { return static_cast<char>(videoGrid.cells[r][0].character); }
};

TEST_F(Console, lineFeedOnBottomRowScrollsOnlyTheWindow) {
  struct Way {
    const char* name;
    void (*lineFeed)();
  };
  const Way ways[] = {
      {"teletype", [] { localPutChar('\n'); }},
      {"dos 02h", [] { consoleWrite("\n"); }},
      {"dos 40h", [] {
         Regs r;
         r.ax = 0x4000;
         r.bx = 1;
         r.cx = 1;
         r.data = "\n";
         int86(VEC_DOS, r);
         EXPECT_EQ(r.ax, 1);
         EXPECT_FALSE(r.carry);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    fillRows();
    setCursor(23, 5);  // 0-based row 22, the window's bottom
    way.lineFeed();
    EXPECT_EQ(rowLetter(0), 'B');
    EXPECT_EQ(rowLetter(21), 'W');
    EXPECT_EQ(rowLetter(22), ' ');
    EXPECT_EQ(rowLetter(23), 'X');  // the status rows stay
    EXPECT_EQ(rowLetter(24), 'Y');
    EXPECT_EQ(cursorRow(), 23);
  }
}

TEST_F(Console, lineFeedAboveTheBottomMovesDown) {
  setCursor(5, 1);
  localPutChar('\n');
  EXPECT_EQ(cursorRow(), 6);
  EXPECT_EQ(rowLetter(0), 'A');
}

TEST_F(Console, placementBelowWindowScrollsOncePerRow) {
  setCursor(24, 1);
  EXPECT_EQ(cursorRow(), 23);
  EXPECT_EQ(rowLetter(0), 'B');
  setCursor(24, 1);  // the same row again: no second scroll
  EXPECT_EQ(rowLetter(0), 'B');
  setCursor(25, 1);  // another row below the window scrolls again
  EXPECT_EQ(rowLetter(0), 'C');
  EXPECT_EQ(rowLetter(23), 'X');
}

TEST_F(Console, eightiethCharacterWrapsOrJumpsToLastRowWhileStatusBusy) {
  setCursor(3, 80);
  writeCharAdvance('x');
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 1);

  fullScreenWindow();
  statusBusy = 1;
  setCursor(24, 80);
  writeCharAdvance('y');
  EXPECT_EQ(cursorRow(), 25);
  EXPECT_EQ(cursorColumn(), 1);
  statusBusy = 0;
}

TEST_F(Console, highBytesKeepScreenAttributeInLocalPrintButNotInPutChar) {
  setLocalColour(0x0E);
  setCursor(1, 1);
  videoGrid.cells[0][0].attribute = 0x1F;
  localPrint("\x82");
  EXPECT_EQ(videoGrid.cells[0][0].character, 0x82);
  EXPECT_EQ(videoGrid.cells[0][0].attribute, 0x1F);
  setCursor(1, 1);
  localPutChar(0x82);
  EXPECT_EQ(videoGrid.cells[0][0].attribute, 0x0E);
}

TEST_F(Console, clearLocalScreenClearsAllRowsAndOpensTheWindow) {
  clearLocalScreen();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(rowLetter(r), ' ') << r;
  EXPECT_EQ(consoleWindow.windowBottom, 24);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(minuteFlag, 1);
  setCursor(23, 1);
  protectStatusLines();
  EXPECT_EQ(consoleWindow.windowBottom, 22);
  EXPECT_EQ(cursorRow(), 23);
}

TEST_F(Console, ansiDriverColourBecomesTheLocalAttribute) {
  setCursor(1, 1);
  consoleWrite("\x1b[1;31mA");
  EXPECT_EQ(videoGrid.cells[0][0].attribute, 0x0C);
  EXPECT_EQ(localColour(), 0x0C);
}

TEST_F(Console, hooksComeOffAgain) {
  removeConsoleHooks();
  setCursor(23, 1);
  localPutChar('\n');  // plain BIOS: the cursor moves onto the status row
  EXPECT_EQ(cursorRow(), 24);
  installConsoleHooks();
}

}  // namespace
