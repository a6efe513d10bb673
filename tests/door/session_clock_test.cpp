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

class SessionClock : public DoorFixture {
 protected:
  // Restarts the simulated PC at a time of day and starts the door's clock.
  void startAt(uint8_t h, uint8_t m, uint8_t s) {
    pc.reset();
    pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, DosTime{h, m, s});
    clockStart();
  }
  PcbImage pcboard(uint16_t minutesLeft, const char* event, bool active, bool slide) {
    PcbImage p;
    p.text(0, "-1").text(2, " 0").text(4, " 0").text(6, " 0").text(9, " 0").text(11, "Y");
    p.text(13, "38400").text(18, "Local").text(25, "JOHN").text(56, "10:00").word(78, 10);
    p.text(84, "JOHN SMITH").word(109, minutesLeft).byte(111, 1).text(112, event);
    p.text(117, active ? "-1" : " 0").text(119, slide ? "-1" : " 0").text(125, "0");
    return p;
  }
};

TEST_F(SessionClock, zeroMinutesLeftEndsAtTheNextMinuteBoundary) {
  startAt(10, 0, 30);
  callerInfo.minutesLeftAtStart = 0;
  EXPECT_EQ(waitAnyKey(), 1);
  EXPECT_EQ(exitReason, TimeExpired);
  EXPECT_EQ(pc->nowMs() / 1000, 30u);  // 10:01:00
}

TEST_F(SessionClock, minutesWrapAtMidnight) {
  startAt(23, 58, 0);
  callerInfo.minutesLeftAtStart = 5;
  EXPECT_EQ(waitAnyKey(), 1);
  DosTime t = dosGetTime();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 4);
  EXPECT_EQ(t.second, 0);
}

TEST_F(SessionClock, creditKeepsTheCallerOnLonger) {
  startAt(10, 0, 0);
  callerInfo.minutesLeftAtStart = 1;
  callerInfo.creditMinutes = 2;
  EXPECT_EQ(waitAnyKey(), 1);
  EXPECT_EQ(pc->nowMs() / 1000, 4u * 60u);  // used 4 > 1 + 2
}

TEST_F(SessionClock, eventTrimsTheTimeUnlessItMaySlide) {
  for (bool slide : {false, true}) {
    SCOPED_TRACE(slide);
    startAt(10, 0, 0);
    resetCallerInfo();
    writeFile("PCBOARD.SYS", pcboard(60, "10:30", true, slide).bytes);
    ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
    EXPECT_EQ(callerInfo.minutesLeftAtStart, slide ? 60 : 30);
    EXPECT_EQ(pc->localScreen().find("Warning, Time adjusted due to upcoming event!") != std::string::npos, !slide);
    doorExit();
  }
}

TEST_F(SessionClock, creditBeforeAnEventIsCut) {
  startAt(10, 0, 0);
  writeFile("PCBOARD.SYS", pcboard(20, "10:25", true, false).bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  addCreditMinutes(10);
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
  p.text(0, "-1").text(10, "Local").text(14, "MARY JONES").text(41, "MARY").text(56, "-1");
  p.text(76, std::string("\x00\x00\x61\x8c", 4)).text(84, "09:50").word(119, 3);  // 3600.0
  writeFile("PCBOARD.SYS", p.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  EXPECT_EQ(callerInfo.minutesLeftAtStart, 45);
  addCreditMinutes(4);
  doorExit();
  PcbImage after{readFile("PCBOARD.SYS")};
  EXPECT_EQ(after.wordAt(119), 7);  // 3 at start and 4 credited
}

TEST_F(SessionClock, currentLayoutWritesCreditAndMinutesLeftBack) {
  startAt(10, 0, 0);
  PcbImage before = pcboard(47, "23:30", false, false);
  writeFile("PCBOARD.SYS", before.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  pc->advanceMs(3 * 60 * 1000);
  checkTimeLimit();
  addCreditMinutes(5);
  doorExit();
  PcbImage after{readFile("PCBOARD.SYS")};
  EXPECT_EQ(after.wordAt(78), 15);
  EXPECT_EQ(after.wordAt(109), 44);
  EXPECT_EQ(after.bytes.substr(0, 78), before.bytes.substr(0, 78));
  EXPECT_EQ(after.bytes.substr(111), before.bytes.substr(111));
}

// Credit at start plus credit given stops at 32767 instead of wrapping into
// minutes the BBS would take away.
TEST_F(SessionClock, creditWrittenBackIsHeldAtTheTopOfSixteenBits) {
  startAt(10, 0, 0);
  PcbImage before = pcboard(47, "23:30", false, false);
  before.word(78, 32760);
  writeFile("PCBOARD.SYS", before.bytes);
  ASSERT_EQ(doorStart("PCBOARD.SYS", nullptr), DOOR_READY);
  addCreditMinutes(5);
  addCreditMinutes(5);
  doorExit();
  EXPECT_EQ(PcbImage{readFile("PCBOARD.SYS")}.wordAt(78), 32767);
}

TEST_F(SessionClock, shortPcboardFileGetsBackOnlyItsBytes) {
  startAt(10, 0, 0);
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
  EXPECT_EQ(minutesOf("23:59"), 1439);
}

}  // namespace
