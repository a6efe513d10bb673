// Whole sessions of a remote caller on the simulated line, through the UART
// driver, the watchdog and the door exit: what the caller's terminal shows,
// what the sysop's screen shows, and the files left behind when the line is
// lost at any point, or when the caller sends garbage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/session.h"
#include "pc/files.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"

namespace {

class RemoteSession : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("FORM1.QQQ", "#description:Lunch poll\r\n#intro\r\nAbout lunch.\r\n#question\r\nSoup?\r\n#count:2\r\n"
                           "#answers\r\n1) Yes\r\n2) No\r\n#question\r\nBread?\r\n#count:2\r\n#answers\r\n1) Yes\r\n"
                           "2) No\r\n");
    writeFile("tallykin.var", "#PerPoll:Y\r\n#Minutes:10\r\n#MaxDailyTimeCredit:30\r\n");
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
  }

  int run() {
    std::string program = "tallykin", drop = "DOOR.SYS";
    char* argv[] = {program.data(), drop.data(), nullptr};
    return tallykinMain(2, argv);
  }

  std::string line42() {
    std::string s = readFile("DOOR.SYS");
    size_t at = 0;
    for (int i = 1; i < 42; ++i) at = s.find("\r\n", at) + 2;
    return s.substr(at, s.find("\r\n", at) - at);
  }

  void expectNoLocksLeft() {
    EXPECT_FALSE(fileExists("FORM1.SEM"));
    EXPECT_FALSE(fileExists("tallykin.lck"));
    EXPECT_FALSE(fileExists("DOOR.NEW"));
  }
};

TEST_F(RemoteSession, callerAnswersAFormViewsTheResultsAndLeaves) {
  pc->callerTypes("\r" "A1\r" "12" "V1");
  pc->callerTypesAt(20000, "\r\r" "X");  // after reading the results, a page a question
  EXPECT_EQ(run(), 0);

  // The caller's terminal, screen by screen: the results pages show both
  // questions with the one answer counted.
  std::string bytes = pc->callerBytes();
  std::string resultsPages;
  size_t from = 0;
  for (size_t at; (at = bytes.find("\x1b[2J", from + 1)) != std::string::npos || from < bytes.size(); from = at) {
    if (at == std::string::npos) at = bytes.size();
    CallerScreen screen;
    screen.feed(bytes.substr(from, at - from));
    if (screen.text().find("Total Responses:") != std::string::npos) resultsPages += screen.text();
  }
  EXPECT_NE(resultsPages.find("Soup?"), std::string::npos) << resultsPages;
  EXPECT_NE(resultsPages.find("  1 100 % 1) Yes"), std::string::npos) << resultsPages;
  EXPECT_NE(resultsPages.find("  1 100 % 2) No"), std::string::npos) << resultsPages;
  EXPECT_EQ(exitReason, Normal);
  EXPECT_NE(bytes.find("Adding 10 minutes to your time..."), std::string::npos);
  EXPECT_NE(bytes.find("Returning to system, Please wait...      \r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("CARRIER LOST"), std::string::npos);
  EXPECT_NE(pc->localScreen().find("Returning to system, Please wait..."), std::string::npos);

  EXPECT_EQ(readFile("FORM1.LCK").size(), 70u);
  EXPECT_EQ(line42(), "10");
  expectNoLocksLeft();
  EXPECT_EQ(serialPort.portActive, 0);
}

TEST_F(RemoteSession, carrierLostAnywhereEndsCleanlyWithTheMessageOnlyLocally) {
  struct Case {
    const char* where;
    const char* keys;
    size_t records;     // answer records written before the loss
    const char* credit; // line 42 afterwards
  };
  const Case cases[] = {
      {"at the title", "", 0, "0"},
      {"in the middle of a form", "\r" "A1\r" "1", 0, "0"},
      {"at the results screen", "\r" "V1", 0, "0"},
      {"at the menu after answering", "\r" "A1\r" "12", 1, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    for (const char* f : {"FORM1.LCK", "tallykin.dat"}) dosDelete(f);
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    pc->callerTypes(c.keys);
    pc->carrierAt(5000, false);
    EXPECT_EQ(run(), 0);
    EXPECT_LT(pc->nowMs(), 5000u + 10000u + 4000u);  // ten samples, then the hang-up's 3 s
    EXPECT_EQ(exitReason, CarrierLost);
    EXPECT_NE(pc->localScreen().find("CARRIER LOST!!"), std::string::npos);
    std::string bytes = pc->callerBytes();
    EXPECT_EQ(bytes.find("CARRIER LOST"), std::string::npos);
    EXPECT_EQ(bytes.find("Returning to system"), std::string::npos);
    EXPECT_EQ(bytes.size() >= 5 ? bytes.substr(bytes.size() - 5) : bytes, "ATH1\r");
    ASSERT_GE(pc->dtrChanges().size(), 2u);
    EXPECT_EQ(readFile("FORM1.LCK").size(), 70 * c.records);
    EXPECT_EQ(line42(), c.credit);
    expectNoLocksLeft();
  }
}

TEST_F(RemoteSession, carrierLostWhileOutputIsPausedEndsTheWait) {
  // The caller sends XOFF at the title and never resumes; the carrier goes
  // later. The title's output waits in sendString, which then sees the loss.
  writeFile("tallykin.ans", std::string(6000, 'T'));
  pc->callerTypes("\x13");
  pc->carrierAt(30000, false);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(exitReason, CarrierLost);
  EXPECT_NE(pc->localScreen().find("CARRIER LOST!!"), std::string::npos);
  expectNoLocksLeft();
}

TEST_F(RemoteSession, garbageFromTheCallerNeverCrashesOrHangs) {
  std::mt19937 random(20261223);
  std::string noise(256 * 1024, '\0');
  for (char& b : noise) b = static_cast<char>(random());
  std::string telnet;
  for (int i = 0; i < 200; ++i) telnet += i % 2 ? "\r\n" : std::string("\r\0", 2);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", noise},
      {"a flood of NULs", std::string(64 * 1024, '\0')},
      {"CR NUL and CR LF line ends", telnet + "A1\r" "12" + telnet + "X"},
      {"bytes above 7Fh", std::string(4096, '\xE9') + "\xFF\xFE\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"FORM1.LCK", "tallykin.dat"}) dosDelete(f);
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
    resetDoorGlobals();
    pc = std::make_unique<SimPc>();
    pc->callerTypes(c.bytes);
    EXPECT_EQ(run(), 0);  // ends by the caller's keys, the time-out or the time limit
    EXPECT_LT(pc->nowMs(), 61u * 60 * 1000);
    EXPECT_EQ(readFile("FORM1.LCK").size() % 70, 0u);
    expectNoLocksLeft();
  }
}

}  // namespace
