// The door's log as whole sessions leave it: what a sysop reads the next
// morning after a caller answered, met a stale lock, or lost the line, and a
// log that cannot be written, which must cost the caller nothing.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "poll/door_log.h"
#include "poll/session.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/form_key.h"

namespace {

class DoorLog : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    writeFile("FORM1.QQQ", "#description:Lunch poll\r\n#intro\r\nAbout lunch.\r\n#question\r\nSoup?\r\n#count:2\r\n"
                           "#answers\r\n1) Yes\r\n2) No\r\n");
    writeFile("DOOR.SYS", janeDoeDoorSys(true));
  }

  int run() {
    serialPort.portActive = 1;
    std::string program = "tallykin", drop = "DOOR.SYS";
    char* argv[] = {program.data(), drop.data(), nullptr};
    return tallykinMain(2, argv);
  }

  std::vector<std::string> lines(const std::string& name = DOOR_LOG_FILE) {
    std::vector<std::string> out;
    std::istringstream in(readFile(name));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The event words of the log, in order, each line checked for its head.
  std::vector<std::string> events(const std::string& name = DOOR_LOG_FILE) {
    static const std::regex HEAD(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) node (\S+) ([a-z-]+)( .*)?$)");
    std::vector<std::string> out;
    for (const std::string& line : lines(name)) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, HEAD)) << line;
      if (m.size() > 3) out.push_back(m[3]);
    }
    return out;
  }

  // The first line of the event.
  std::string lineOf(const std::string& event) {
    std::regex word("^\\S+ \\S+ node \\S+ " + event + "( |$)");
    for (const std::string& line : lines())
      if (std::regex_search(line, word)) return line;
    return "";
  }

  std::string answering() { return std::string("\rA") + formKey("FORM1.QQQ") + "\r1"; }
};

TEST_F(DoorLog, answeredSessionLeavesStartAnswerCreditAndExit) {
  writeFile("tallykin.var", "#Minutes:10\r\n");
  pc->callerTypes(answering() + "X");
  ASSERT_EQ(run(), 0);

  EXPECT_EQ(events(), (std::vector<std::string>{"start", "answer", "credit", "exit"}));
  EXPECT_EQ(lineOf("start").substr(0, 19), "2026-12-22 10:00:00");
  EXPECT_NE(lineOf("start").find(" node 1 start caller=\"JANE DOE\" drop=DOOR.SYS line=\"COM1\""), std::string::npos)
      << lineOf("start");
  EXPECT_NE(lineOf("answer").find("form=FORM1.QQQ kind=first earns=yes"), std::string::npos) << lineOf("answer");
  EXPECT_NE(lineOf("credit").find("minutes=10 to=\"DOOR.SYS\""), std::string::npos) << lineOf("credit");
  EXPECT_NE(lineOf("exit").find("exit status=0"), std::string::npos);
}

TEST_F(DoorLog, staleLockIsNamedWithItsAge) {
  writeFile("FORM1.SEM", "X");
  pc->callerTypes(answering() + "\r\rX");
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(std::regex_search(lineOf("lock-busy"), std::regex(R"( lock-busy file=FORM1\.SEM age=\d+s$)")))
      << lineOf("lock-busy");
  EXPECT_NE(lineOf("refuse").find("form=FORM1.QQQ why=\"lock not taken\""), std::string::npos);
  EXPECT_EQ(events().back(), "exit");
}

TEST_F(DoorLog, lostCarrierAndRepeatedAnswerAreLogged) {
  // Answered once; the second session is refused, then the line drops.
  pc->callerTypes(answering() + "X");
  ASSERT_EQ(run(), 0);
  resetDoorGlobals();
  pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, DosTime{11, 0, 0});
  pc->callerTypes(answering() + "\r");
  pc->carrierAt(20000, false);
  run();
  std::vector<std::string> seen = events();
  std::vector<std::string> second(seen.begin() + 4, seen.end());
  EXPECT_EQ(second, (std::vector<std::string>{"start", "refuse", "carrier-lost", "exit"}));
  EXPECT_NE(lineOf("refuse").find("why=\"answered today\""), std::string::npos);
}

struct Placement {
  const char* name;
  const char* settings;
  const char* file;  // where the lines go, nullptr for nowhere
};

TEST_F(DoorLog, settingNamesTheFileOrSwitchesItOff) {
  const Placement cases[] = {
      {"default", "", DOOR_LOG_FILE},
      {"another file", "#LogFile:nodes.log\r\n", "nodes.log"},
      {"off", "#LogFile: OFF\r\n", nullptr},
      {"empty value keeps the default", "#LogFile:\r\n", DOOR_LOG_FILE},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    resetDoorGlobals();
    pc = std::make_unique<SimPc>(DosDate{2026, 12, 22}, DosTime{10, 0, 0});
    for (const char* f : {DOOR_LOG_FILE, "nodes.log", "FORM1.LCK"}) std::remove(f);
    writeFile("tallykin.var", c.settings);
    pc->callerTypes("\rX");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(fileExists(DOOR_LOG_FILE), c.file && std::string(c.file) == DOOR_LOG_FILE);
    EXPECT_EQ(fileExists("nodes.log"), c.file && std::string(c.file) == "nodes.log");
    if (c.file) {
      EXPECT_EQ(events(c.file), (std::vector<std::string>{"start", "exit"}));
    }
  }
}

// A full disk: the caller answers and earns the minutes as if nothing were
// wrong, and the sysop is told once.
TEST_F(DoorLog, unwritableLogCostsTheSessionNothing) {
  writeFile("tallykin.var", "#Minutes:10\r\n#LogFile:/dev/full\r\n");
  pc->callerTypes(answering() + "X");
  ASSERT_EQ(run(), 0);
  EXPECT_NE(pc->callerBytes().find("Adding 10 minutes to your time..."), std::string::npos);
  EXPECT_EQ(readFile("FORM1.LCK").size(), 70u);
  EXPECT_NE(doorLogFailure().find("the log /dev/full could not be written (No space left on device)"),
            std::string::npos)
      << doorLogFailure();
}

}  // namespace
