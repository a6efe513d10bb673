// Time credit: the DOOR.SYS rewrite that changes line 42 alone and never loses
// the drop file, and which drop files get what and when it is announced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "door/caller_info.h"
#include "door/session_clock.h"
#include "poll/session.h"
#include "poll/time_credit.h"
#include "pc/files.h"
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
  // Sums stop at 32767 instead of wrapping into minutes taken away.
  const Case cases[] = {{"0", 20, "20"},         {"12 minutes", 10, "22"}, {"", 5, "5"},
                        {"  -3", 5, "2"},        {"32765", 10, "32767"},   {"32767", 1, "32767"},
                        {"99999", 1, "32767"},   {std::string("4\0" "9", 3), 1, "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line42);
    writeFile("DOOR.SYS", doorSys(c.line42));
    ASSERT_TRUE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", c.minutes));
    std::string out = readFile("DOOR.SYS");
    EXPECT_EQ(out, doorSys(c.after));
    EXPECT_FALSE(fileExists("DOOR.NEW"));
  }
}

// Only the text of line 42 changes: every other byte stays as the BBS wrote it.
TEST_F(TimeCredit, everyOtherByteIsKept) {
  using namespace std::string_literals;
  std::string head;
  for (int i = 1; i <= 41; ++i) {
    std::string text = "L" + std::to_string(i);
    if (i == 1) text = std::string("CO\0M1:", 6);       // a NUL inside a line
    if (i == 2) text = std::string(300, 'w');           // longer than any line buffer
    if (i == 30) text = "x\x1ay";                       // an end-of-file byte in the middle
    head += text + (i % 3 == 0 ? "\n" : "\r\n");          // LF-only ends among CR LF ones
  }
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"CR LF, more lines, no last line end", head + "7\r\nL43\rstray CR\r\nL44", head + "10\r\nL43\rstray CR\r\nL44"},
      {"LF only", head + "7 min\nL43\n", head + "10\nL43\n"},
      {"line 42 last, no line end", head + "7", head + "10"},
      {"line 42 last, then 1Ah", head + "7\x1a", head + "10\x1a"},
      {"bytes after a final 1Ah", head + "7\r\n\x1a\0junk\r\n"s, head + "10\r\n\x1a\0junk\r\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("DOOR.SYS", c.before);
    ASSERT_TRUE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 3));
    EXPECT_EQ(readFile("DOOR.SYS"), c.after);
  }
}

TEST_F(TimeCredit, doorSysWithoutLineFortyTwoIsLeftAlone) {
  std::string lines41;
  for (int i = 1; i <= 41; ++i) lines41 += "L" + std::to_string(i) + "\r\n";
  for (const std::string& before : {std::string("COM0:\r\nx\r\n"), lines41, lines41 + "\x1a", std::string()}) {
    writeFile("DOOR.SYS", before);
    EXPECT_FALSE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
    EXPECT_EQ(readFile("DOOR.SYS"), before);
    EXPECT_FALSE(fileExists("DOOR.NEW"));
  }
}

// A DOOR.SYS that is a link to the BBS's node file: the node file gets the
// credit, keeps its mode and owner, and the link stays a link.
TEST_F(TimeCredit, symbolicLinkIsFollowedAndModeAndOwnerKept) {
  namespace fs = std::filesystem;
  fs::create_directory("node1");
  writeFile("node1/door.sys", doorSys("5"));
  ASSERT_EQ(chmod("node1/door.sys", 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("node1/door.sys", 1234, 2345), 0);
  }
  fs::create_symlink("node1/door.sys", "DOOR.SYS");
  // A planted DOOR.NEW beside the target is never written through.
  writeFile("victim", "keep");
  fs::create_symlink("../victim", "node1/DOOR.NEW");

  ASSERT_TRUE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
  EXPECT_TRUE(fs::is_symlink("DOOR.SYS"));
  EXPECT_EQ(readFile("node1/door.sys"), doorSys("15"));
  struct stat st;
  ASSERT_EQ(stat("node1/door.sys", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status("node1/DOOR.NEW")));
  EXPECT_FALSE(fileExists("DOOR.NEW"));
  EXPECT_EQ(readFile("victim"), "keep");
}

TEST_F(TimeCredit, failedWriteOrFlushLeavesDoorSysAlone) {
  const std::string original = doorSys("4");
  for (FileFaults fault : {FileFaults{1, 0}, FileFaults{0, 1}}) {
    writeFile("DOOR.SYS", original);
    fileFaults = fault;
    EXPECT_FALSE(rewriteDoorSys("DOOR.SYS", "DOOR.NEW", 10));
    EXPECT_EQ(readFile("DOOR.SYS"), original);
    EXPECT_FALSE(fileExists("DOOR.NEW"));
    fileFaults = FileFaults{};
  }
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

  // Minutes the BBS would never see are not announced.
  writeFile("DOOR.SYS", "COM0:\r\n");
  creditTime(10);
  fileFaults.failWriteAt = 1;
  writeFile("DOOR.SYS", doorSys("0"));
  creditTime(10);
  fileFaults = FileFaults{};
  std::string screen = pc->localScreen();
  EXPECT_EQ(screen.find("Adding 10 minutes", screen.find("Adding 10 minutes") + 1), std::string::npos);
  EXPECT_EQ(readFile("DOOR.SYS"), doorSys("0"));

  callerInfo.dropKind = DropFileKind::PcboardSys;
  callerInfo.creditMinutes = 0;
  creditTime(7);
  EXPECT_EQ(callerInfo.creditMinutes, 7);
  callerInfo.creditMinutes = 32765;
  creditTime(7);
  EXPECT_EQ(callerInfo.creditMinutes, 32767);  // held, not wrapped
}

}  // namespace
