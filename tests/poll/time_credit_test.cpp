// Time credit: the DOOR.SYS rewrite that must never lose the drop file, and
// which drop files get what.
#include <gtest/gtest.h>

#include <string>

#include "door/caller_info.h"
#include "door/session_clock.h"
#include "poll/session.h"
#include "poll/time_credit.h"
#include "terminal/platform/files.h"
#include "tests/support/door_fixture.h"

namespace {

class TimeCredit : public DoorFixture {
 protected:
  // 52 lines "L1".."L52" with line 42 given.
  static std::string doorSys(const std::string& line42, const char* end = "\r\n") {
    std::string s;
    for (int i = 1; i <= 52; ++i) s += (i == 42 ? line42 : "L" + std::to_string(i)) + end;
    return s;
  }
  static std::string line(const std::string& file, int n) {
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = file.find("\r\n", at) + 2;
    return file.substr(at, file.find("\r\n", at) - at);
  }
};

TEST_F(TimeCredit, lineFortyTwoGetsTheMinutesAdded) {
  struct Case {
    std::string line42;
    int16_t minutes;
    const char* after;
  };
  const Case cases[] = {{"0", 20, "20"}, {"12 minutes", 10, "22"}, {"", 5, "5"}, {"  -3", 5, "2"},
                        {"32767", 1, "-32768"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line42);
    writeFile("DOOR.SYS", doorSys(c.line42));
    ASSERT_TRUE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", c.minutes));
    std::string out = readFile("DOOR.SYS");
    EXPECT_EQ(out, doorSys(c.after));
    EXPECT_FALSE(fileExists("DOOR.NEW"));
  }
}

TEST_F(TimeCredit, bbsLineEndsBecomeDosLineEndsAndLongLinesStayWhole) {
  std::string longLine(300, 'w');
  std::string lf = doorSys("7", "\n");
  lf.replace(0, 2, longLine);  // line 1 is 300 characters
  writeFile("door.sys", lf + "\x1a");
  ASSERT_TRUE(rewriteDoorSys("door.sys", "DOOR.NEW", 3));
  std::string out = readFile("door.sys");
  EXPECT_EQ(line(out, 1), longLine);
  EXPECT_EQ(line(out, 2), "L2");
  EXPECT_EQ(line(out, 42), "10");
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\x1a'), std::string::npos);
}

TEST_F(TimeCredit, shortDoorSysIsCopiedUnchanged) {
  writeFile("DOOR.SYS", "COM0:\r\nx\r\n");
  ASSERT_TRUE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
  EXPECT_EQ(readFile("DOOR.SYS"), "COM0:\r\nx\r\n");
}

TEST_F(TimeCredit, failedWriteOrFlushLeavesDoorSysAlone) {
  const std::string original = doorSys("4");
  for (int fault : {1, 20, 52}) {
    SCOPED_TRACE(fault);
    writeFile("DOOR.SYS", original);
    fileFaults.failWriteAt = fault;
    EXPECT_FALSE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
    EXPECT_EQ(readFile("DOOR.SYS"), original);
    EXPECT_FALSE(fileExists("DOOR.NEW"));
    fileFaults = FileFaults{};
  }
  fileFaults.failFlushAt = 1;
  EXPECT_FALSE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
  EXPECT_EQ(readFile("DOOR.SYS"), original);
  EXPECT_FALSE(fileExists("DOOR.NEW"));
  EXPECT_FALSE(rewriteDoorSys("MISSING.SYS", "DOOR.NEW", 10));
  EXPECT_FALSE(fileExists("DOOR.NEW"));
}

TEST_F(TimeCredit, whoGetsWhat) {
  localCaller(false);
  writeFile("DOOR.SYS", doorSys("0"));
  callerInfo.dropKind = DropFileKind::GenericSys;
  creditTime(10);
  EXPECT_EQ(pc->localScreen(), "");
  EXPECT_EQ(readFile("DOOR.SYS"), doorSys("0"));

  callerInfo.dropKind = DropFileKind::DoorSys;
  rememberDropFilePath("DOOR.SYS");
  creditTime(10);
  EXPECT_NE(pc->localScreen().find("Adding 10 minutes to your time..."), std::string::npos);
  EXPECT_EQ(readFile("DOOR.SYS"), doorSys("10"));

  callerInfo.dropKind = DropFileKind::PcboardSys;
  callerInfo.creditMinutes = 0;
  creditTime(7);
  EXPECT_EQ(callerInfo.creditMinutes, 7);
}

}  // namespace
