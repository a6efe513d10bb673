// The session clock: minutes by clock-minute boundaries, across midnight, the
// trim before a PCBoard event, time credit, and what goes back to PCBoard.
#include <gtest/gtest.h>

#include <string>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "door/session_clock.h"
#include "terminal/input.h"
#include "tests/support/door_fixture.h"
#include "tests/support/pcboard_image.h"

namespace {

// Drives the session clock on a simulated PC whose time of day each test can choose. Time limits
// come from callerInfo set by hand or from a PCBOARD.SYS read by doorStart. waitAnyKey then runs
// the clock until time is up and returns 1, or checkTimeLimit takes in minutes that were skipped
// with advanceMs. Time ends when the minutes used exceed the minutes at start plus the credit.
// startAt must come before doorStart, because it replaces the PC and its screen.
class SessionClock : public DoorFixture {
 protected:
  // Restarts the simulated PC at a time of day and starts the door's clock.
  void startAt(uint8_t h, uint8_t m, uint8_t s) {
    // Destroys the old PC before the new one is built; plain assignment would build the new one
    // first and have both alive for a moment.
    pc.reset();
    pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, DosTime{h, m, s});
    clockStart();
  }
  // The caller starts with 10 minutes of credit, which the tests of the written-back file add to.
  // Port \"0\" keeps the caller local.
  PcbImage pcboard(uint16_t minutesLeft, const char* event, bool active, bool slide) {
    PcbImage p = PcbImage::localCaller("JOHN", "JOHN SMITH", 10, minutesLeft, event);
    p.text(PCB_EVENT_ACTIVE, active ? "-1" : " 0").text(PCB_EVENT_SLIDE, slide ? "-1" : " 0").text(PCB_COM_PORT, "0");
    return p;
  }
};

TEST_F(SessionClock, zeroMinutesLeftEndsAtTheNextMinuteBoundary) {
  startAt(10, 0, 30);
  callerInfo.minutesLeftAtStart = 0;
  EXPECT_EQ(waitAnyKey(), 1);
  EXPECT_EQ(exitReason, TimeExpired);
  // Half a minute is enough: crossing 10:01:00 counts as one used minute, and 1 > 0.
  EXPECT_EQ(pc->nowMs() / 1000, 30u);  // 10:01:00
}

TEST_F(SessionClock, minutesWrapAtMidnight) {
  startAt(23, 58, 0);
  callerInfo.minutesLeftAtStart = 5;
  EXPECT_EQ(waitAnyKey(), 1);
  DosTime t = dosGetTime();
  EXPECT_EQ(t.hour, 0);
  // Five minutes allow five crossings, up to 00:03. The sixth, at 00:04, ends the session.
  EXPECT_EQ(t.minute, 4);
  EXPECT_EQ(t.second, 0);
}

TEST_F(SessionClock, creditKeepsTheCallerOnLonger) {
  startAt(10, 0, 0);
  callerInfo.minutesLeftAtStart = 1;
  callerInfo.creditMinutes = 2;
  EXPECT_EQ(waitAnyKey(), 1);
  // At three minutes the use only equals the limit of 3, so the caller stays until the fourth.
  EXPECT_EQ(pc->nowMs() / 1000, 4u * 60u);  // used 4 > 1 + 2
}

TEST_F(SessionClock, eventTrimsTheTimeUnlessItMaySlide) {
  for (bool slide : {false, true}) {
    SCOPED_TRACE(slide);
    // A new PC for each pass also means an empty screen, so the warning from the first pass cannot
    // be found in the second.
    startAt(10, 0, 0);
    resetCallerInfo();
    writeFile("PCBOARD.SYS", pcboard(60, "10:30", true, slide).bytes);
    ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
    // From 10:00 to the event at 10:30 there are 30 minutes, less than the 60 on file, unless the
    // event may slide.
    EXPECT_EQ(callerInfo.minutesLeftAtStart, slide ? 60 : 30);
    EXPECT_EQ(pc->localScreen().find("Warning, Time adjusted due to upcoming event!") != std::string::npos, !slide);
    doorExit();
  }
}

TEST_F(SessionClock, creditBeforeAnEventIsCut) {
  startAt(10, 0, 0);
  // The 20 minutes end before the event at 10:25, so nothing is trimmed at the start and the
  // warning below comes from the credit.
  writeFile("PCBOARD.SYS", pcboard(20, "10:25", true, false).bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  addCreditMinutes(10);
  // 25 minutes to the event less 20 already allowed leaves room for 5 of the 10.
  EXPECT_EQ(callerInfo.creditMinutes, 5);
  EXPECT_NE(pc->localScreen().find("Warning, Time adjusted"), std::string::npos);
  doorExit();
}

TEST_F(SessionClock, creditOnlyForPcboard) {
  callerInfo.dropKind = DropFileKind::DoorSys;
  addCreditMinutes(10);
  EXPECT_EQ(callerInfo.creditMinutes, 0);
}

TEST_F(SessionClock, olderLayoutMinutesFromSecondsAllowedAndLogon) {
  startAt(10, 5, 0);
  PcbImage p;
  p.text(PCB_DISPLAY, "-1")
      .text(PCB_OLD_CONNECT_SPEED, "Local")
      .text(PCB_OLD_USER_NAME, "MARY JONES")
      .text(PCB_OLD_FIRST_NAME, "MARY")
      .text(PCB_OLD_GRAPHICS, "-1");
  // The length 4 is given because the value starts with zero bytes; without it the string would be
  // empty.
  p.text(PCB_OLD_SECONDS_ALLOWED, std::string("\x00\x00\x61\x8c", 4))
      .text(PCB_OLD_LOGON_TIME, "09:50")
      .word(PCB_OLD_CREDIT, 3);  // 3600.0
  writeFile("PCBOARD.SYS", p.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  // 3600 seconds are 60 minutes, and 15 have gone between logon at 09:50 and the start at 10:05.
  EXPECT_EQ(callerInfo.minutesLeftAtStart, 45);
  addCreditMinutes(4);
  doorExit();
  PcbImage after{readFile("PCBOARD.SYS")};
  EXPECT_EQ(after.wordAt(PCB_OLD_CREDIT), 7);  // 3 at start and 4 credited
}

TEST_F(SessionClock, currentLayoutWritesCreditAndMinutesLeftBack) {
  startAt(10, 0, 0);
  PcbImage before = pcboard(47, "23:30", false, false);
  writeFile("PCBOARD.SYS", before.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  pc->advanceMs(3 * 60 * 1000);
  // Lets the clock take in the three minutes before the exit writes the time left.
  checkTimeLimit();
  addCreditMinutes(5);
  doorExit();
  PcbImage after{readFile("PCBOARD.SYS")};
  EXPECT_EQ(after.wordAt(PCB_CREDIT), 15);
  // 47 less the 3 used. The credit is written in its own field and does not raise this one.
  EXPECT_EQ(after.wordAt(PCB_MINUTES_LEFT), 44);
  // Only bytes 78 to 110 may change; all before and after them must come back as they were.
  EXPECT_EQ(after.bytes.substr(0, 78), before.bytes.substr(0, 78));
  EXPECT_EQ(after.bytes.substr(111), before.bytes.substr(111));
}

// Credit at start plus credit given stops at 32767 instead of wrapping into
// minutes the BBS would take away.
TEST_F(SessionClock, creditWrittenBackIsHeldAtTheTopOfSixteenBits) {
  startAt(10, 0, 0);
  PcbImage before = pcboard(47, "23:30", false, false);
  before.word(PCB_CREDIT, 32760);
  writeFile("PCBOARD.SYS", before.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  // The first credit gives 32765, still in range. The second would give 32770 and is held at
  // 32767.
  addCreditMinutes(5);
  addCreditMinutes(5);
  doorExit();
  EXPECT_EQ(PcbImage{readFile("PCBOARD.SYS")}.wordAt(PCB_CREDIT), 32767);
}

TEST_F(SessionClock, shortPcboardFileGetsBackOnlyItsBytes) {
  startAt(10, 0, 0);
  // Cut to 120 bytes, the file must still start the door, and the exit must not lengthen it.
  std::string shortFile = pcboard(47, "23:30", false, false).bytes.substr(0, 120);
  writeFile("PCBOARD.SYS", shortFile);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  doorExit();
  EXPECT_EQ(readFile("PCBOARD.SYS").size(), 120u);
}

TEST_F(SessionClock, clockTexts) {
  startAt(9, 5, 7);
  EXPECT_STREQ(startDate, "12/22/26");
  EXPECT_STREQ(startTime, "09:05:07");
  // 23 * 60 + 59, the last minute of the day.
  EXPECT_EQ(minutesOf("23:59"), 1439);
}

}  // namespace
