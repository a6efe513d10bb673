// The sysop's status rows read back from the local screen as text and
// attributes: the normal page per drop-file kind, the help and communications
// pages, Alt-H, the minute redraw, display off, and the caller's output kept
// off the two rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "door/door_start.h"
#include "door/hot_keys.h"
#include "door/session_clock.h"
#include "door/status_line.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "pc/keyboard.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"

namespace {

// Compares the two status rows, cell by cell, with texts built from nested padded calls, where
// each width is the column at which the next field begins; a text longer than its width is cut.
// The caller comes either from a drop file through doorStart or from values set straight into
// callerInfo, callerTerminal and serialPort. Drawing is then started by a call, by Alt-H through
// pollKey, or by setting minuteFlag, which also returns to the normal page. This state is global,
// so looping tests reset what they use before each case.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

class StatusLine : public DoorFixture {
 protected:
  // Rows counted from 1, as the status line counts them.
  std::string row(int r) { return pc->localRow(r - 1); }
  uint8_t attr(int r, int column) { return pc->localAttributeAt(r - 1, column - 1); }

  // A 52-line DOOR.SYS; lines are 1-based, the rest blank.
  std::string doorSys(std::vector<std::pair<int, std::string>> lines) {
    // Lines that are not named still get their line end, which keeps the others at their numbers.
    // A number must lie between 1 and 52, as it is used as an index unchecked.
    std::vector<std::string> all(52, "");
    for (auto& [n, text] : lines) all[static_cast<size_t>(n - 1)] = text;
    std::string out;
    for (auto& l : all) out += l + "\r\n";
    return out;
  }

  std::string johnSmith(const std::string& speed = "2400", const std::string& record = "7") {
    return doorSys({{1, speed == "0" ? "COM0:" : "COM1:"}, {2, speed}, {3, "N"}, {4, "1"}, {5, "19200"},
                    {6, "Y"}, {7, "N"}, {8, "N"}, {9, "N"}, {10, "JOHN SMITH"}, {11, "OMAHA NE"}, {15, "30"}, {19, "45"}, {20, "GR"},
                    {26, record}, {38, "Y"}});
  }
};

TEST_F(StatusLine, doorSysCallerOnTheNormalPage) {
  writeFile("DOOR.SYS", johnSmith());
  pc->advanceMs(65 * 1000);  // the door starts at 10:01:05
  ASSERT_EQ(doorStart("DOOR.SYS", nullptr), DOOR_READY);

  // Two cells for the node and 66 for the caller put the clock at column 69. The second time is
  // the logon; it stays at 10:01 when the clock moves on below.
  EXPECT_EQ(row(24), "1 " + padded("(2400E) JOHN SMITH - OMAHA NE", 66) + "10:01 10:01");
  EXPECT_EQ(row(25), padded(padded("12/22/26  Sec=30", 45) + "ALT-H=Help", 59) + "TALLYKIN 1.08 TK/LNX");
  EXPECT_EQ(row(25).size(), 79u);  // the mark ends in column 79
  // The node's own colour covers its digit and the blank after it.
  for (int c : {1, 2}) EXPECT_EQ(attr(24, c), 0x0B);
  // Column 80 is checked although the text ends at 79: the bar is coloured across the full width.
  for (int c : {3, 40, 74, 80}) EXPECT_EQ(attr(24, c), 0x70) << c;
  for (int c : {1, 45, 79, 80}) EXPECT_EQ(attr(25, c), 0x70) << c;

  // A minute later the tick watchdog's flag brings the clock up to date.
  pc->advanceMs(60 * 1000);
  minuteFlag = 1;
  pollKey();
  EXPECT_EQ(minuteFlag, 0);
  EXPECT_EQ(row(24).substr(68), "10:02 10:01");
}

TEST_F(StatusLine, door32CallerShowsItsHandleAndSecurityLevel) {
  writeFile("door32.sys", "0\r\n0\r\n38400\r\nENiGMA\r\n4\r\nJane Doe\r\nJane\r\n110\r\n45\r\n1\r\n2\r\n");
  ASSERT_EQ(doorStart("door32.sys", nullptr), DOOR_READY);
  // The 0 on the first line makes the caller local, so the row says Local in spite of the 38400
  // below it. The leading 2 is the node from the last line.
  EXPECT_EQ(row(24).substr(0, 15), "2 (Local) Jane ");
  EXPECT_EQ(row(25), padded(padded("12/22/26  Sec=110", 45) + "ALT-H=Help", 59) + "TALLYKIN 1.08 TK/LNX");
}

TEST_F(StatusLine, rowTwentyFourByKindAndCaller) {
  struct Case {
    const char* what;
    DropFileKind kind;
    const char* speed;
    bool local;
    int16_t record;
    const char* city;
    const char* node;
    const char* text;  // row 24 from column 1, up to the clock
    uint8_t nodeAttribute;
  };
  // Every case runs with error correction on, so a missing E comes from the kind or from local
  // mode.
  const Case cases[] = {
      {"user record 1 is the sysop", DropFileKind::DoorSys, "9600", false, 1, "OMAHA NE", "1", "1 (9600E) SYSOP - OMAHA NE",
       0x0B},
      {"local mode never shows E", DropFileKind::DoorSys, "Local", true, 5, "", "1", "1 (Local) JOHN SMITH", 0x0B},
      {"GENERIC.SYS: no speed, grey node cell", DropFileKind::GenericSys, "Local", true, 5, "", "  ",
       "   JOHN SMITH", 0x70},
      {"two-digit node", DropFileKind::DorinfoDef, "2400", false, 5, "X", "12", "12 (2400E) JOHN SMITH - X", 0x0B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the caller's fields, so that nothing from the case before, such as a longer city, is
    // left in the row.
    resetCallerInfo();
    callerInfo.dropKind = c.kind;
    callerTerminal.displayOn = true;
    callerInfo.errorCorrected = true;
    callerTerminal.localMode = c.local;
    callerInfo.userRecordNumber = c.record;
    std::strcpy(callerInfo.connectSpeed, c.speed);
    std::strcpy(callerInfo.userName, "JOHN SMITH");
    std::strcpy(callerInfo.city, c.city);
    std::strcpy(callerInfo.nodeNumber, c.node);
    std::strcpy(callerInfo.logonTime, "09:58");
    statusLineUpdate();
    std::string r = row(24);
    EXPECT_EQ(r, padded(c.text, 68) + "10:00 09:58");
    EXPECT_EQ(attr(24, 1), c.nodeAttribute);
    // This is the first cell after the node. It moves with the node's length: column 3 for \"1\",
    // column 4 for \"12\".
    EXPECT_EQ(attr(24, static_cast<int>(std::strlen(c.node)) + 2), 0x70);
  }
}

TEST_F(StatusLine, altHPagesThroughHelpAndCommunicationsBackToNormal) {
  writeFile("DOOR.SYS", johnSmith("0"));
  ASSERT_EQ(doorStart("DOOR.SYS", nullptr), DOOR_READY);
  const std::string normal24 = row(24), normal25 = row(25);

  pc->pressKey(altKey('H'));
  EXPECT_EQ(pollKey(), 0);  // taken by the hot keys
  EXPECT_EQ(row(24), "1  Alt ->  N=Next X=DOS H=Com port status");
  EXPECT_EQ(row(25), "   F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");

  pc->pressKey(altKey('H'));
  pollKey();
  // Local mode: no port, so the lines read as an inactive port leaves them.
  EXPECT_EQ(row(24), padded(padded("1  DTE Baud: 19200", 19) + " ErrCorr: Yes", 49) + " CTS: 1 DCD: 0");
  // CTS reads 1 while the other lines read 0, because the driver stores that one as held down and
  // a cleared field means it is up.
  EXPECT_EQ(row(25), padded(padded("   Carrier : Local", 19) + " Uart   : N/A", 49) + " DSR: 0 DTR: 0");

  pc->pressKey(altKey('H'));
  pollKey();
  // The third press closes the circle, and both rows must match the first picture exactly.
  EXPECT_EQ(row(24), normal24);
  EXPECT_EQ(row(25), normal25);

  // From any page the minute's redraw goes back to the normal page.
  pc->pressKey(altKey('H'));
  pollKey();
  // Makes sure the page really changed; otherwise the check after the redraw would pass without
  // proving anything.
  ASSERT_NE(row(24), normal24);
  minuteFlag = 1;
  pollKey();
  EXPECT_EQ(row(24), normal24);
  EXPECT_EQ(statusPage, STATUS_NORMAL);
}

TEST_F(StatusLine, communicationsPageShowsTheDriversState) {
  struct Case {
    const char* what;
    uint16_t burst;
    int16_t cts, dcd, dsr, dtr;
    uint8_t xoff;
    int16_t overflows;
    const char* uart;
    const char* lines24;
    const char* lines25;
  };
  // A burst of 1 stands for a UART without FIFO and 15 for one with it. The second case raises
  // both alarms together.
  const Case cases[] = {
      {"16450, all lines up", 1, 0, 1, 1, 1, 0, 0, "8250/16450", " CTS: 1 DCD: 1", " DSR: 1 DTR: 1"},
      {"16550A, CTS held down, flow and queue alarms", 15, 1, 1, 0, 1, 1, 3, "16550A FIFO enabled", " CTS: 0 DCD: 1",
       " DSR: 0 DTR: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc = std::make_unique<SimPc>();
    resetDoorGlobals();
    clockStart();
    callerInfo.dropKind = DropFileKind::DoorSys;
    callerTerminal.displayOn = true;
    std::strcpy(callerInfo.connectSpeed, "2400");
    std::strcpy(callerInfo.dteSpeed, "38400");
    serialPort.txBurstSize = c.burst;
    // This field has the opposite sense to the next three: 1 here must show as CTS: 0.
    serialPort.ctsDown = c.cts;
    serialPort.dcdUp = c.dcd;
    serialPort.dsrUp = c.dsr;
    serialPort.dtrUp = c.dtr;
    serialPort.xoffReceived = c.xoff;
    serialPort.txOverflows = c.overflows;
    // The page is chosen directly and drawn as it stands, without stepping through the help page.
    statusPage = STATUS_COMMS;
    statusLineDraw();
    EXPECT_EQ(row(24).substr(0, 49), padded(padded("    DTE Baud: 38400", 19) + " ErrCorr: No", 49));
    EXPECT_EQ(row(24).substr(49, 14), c.lines24);
    EXPECT_EQ(row(25).substr(0, 49), padded(padded("   Carrier : 2400", 19) + " Uart   : " + c.uart, 49));
    EXPECT_EQ(row(25).substr(49, 14), c.lines25);
    // One flag serves for both alarms because the cases set xoff and overflows together. A new
    // case with only one of them would need two.
    bool alarms = c.overflows != 0;
    // Rows come back without trailing blanks, so without alarms they end before column 67, and
    // substr past the end would throw.
    EXPECT_EQ(row(24).size() > 66 ? row(24).substr(66) : "", alarms ? "TQUEUE FULL" : "");
    EXPECT_EQ(row(25).size() > 66 ? row(25).substr(66) : "", alarms ? "FLOW" : "");
    if (alarms) {
      // Columns 67 and 70 lie inside the alarm texts and must blink. Column 63 is the last digit
      // of the line states and must not.
      EXPECT_EQ(attr(24, 67), 0xF0);
      EXPECT_EQ(attr(25, 70), 0xF0);
      EXPECT_EQ(attr(25, 63), 0x70);
    }
  }
}

TEST_F(StatusLine, displayOffOrADrawUnderWayDrawsNothingAndStillClearsTheMinuteFlag) {
  struct Case {
    const char* what;
    bool displayOn;
    int16_t busy;
  };
  for (const Case& c : {Case{"display off", false, 0}, Case{"a draw under way", true, 1}}) {
    SCOPED_TRACE(c.what);
    pc = std::make_unique<SimPc>();
    resetDoorGlobals();
    clockStart();
    callerInfo.dropKind = DropFileKind::DoorSys;
    callerTerminal.displayOn = c.displayOn;
    // A nonzero value is what a draw in progress leaves here; a second draw must then stay out.
    statusBusy = c.busy;
    minuteFlag = 1;
    statusLineUpdate();
    // The flag is cleared even though nothing is drawn, so a skipped redraw is not left pending.
    EXPECT_EQ(minuteFlag, 0);
    // Paging and hiding obey the same two conditions, so neither may touch the screen or, as
    // checked below, the page.
    statusLineNextPage();
    statusLineHide();
    EXPECT_EQ(pc->localScreen(), "");
    // Coloured blanks would not show in the text of the screen, so the attribute is checked as
    // well.
    EXPECT_EQ(attr(24, 1), 0x07);
    EXPECT_EQ(statusPage, STATUS_NORMAL);
  }
}

TEST_F(StatusLine, callerOutputNeverReachesTheStatusRows) {
  writeFile("DOOR.SYS", johnSmith("0"));
  ASSERT_EQ(doorStart("DOOR.SYS", nullptr), DOOR_READY);
  const std::string normal24 = row(24), normal25 = row(25);
  // Forty lines are more than the 23 rows left to the caller, so the text has to scroll.
  for (int i = 0; i < 40; ++i) printText(("line " + std::to_string(i) + "\r\n").c_str());
  // Asks for row 25 outright, which must not place the text on the sysop's row.
  printAnsi("\x1b[25;1Hansi placed\r\n");
  printText(std::string(200, 'w').c_str());  // wraps at column 80 several times
  EXPECT_EQ(row(24), normal24);
  EXPECT_EQ(row(25), normal25);
  // 200 characters fill two rows and 40 cells of a third, so the last piece ends up on row 23,
  // just above the status rows.
  EXPECT_EQ(row(23).substr(0, 10), "wwwwwwwwww");
  // The last numbered line is still visible, so the text was scrolled up and not wiped.
  EXPECT_NE(pc->localScreen().find("line 39"), std::string::npos);
}

}  // namespace
