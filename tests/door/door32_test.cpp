// DOOR32.SYS: recognition by name, the eleven lines as each Linux BBS really
// writes them, and the files that must be refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "door/door_start.h"
#include "door/drop_files.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Writes DOOR32.SYS files into a temporary folder, has readTextDropFile parse them, and compares
// the result code and the globals callerInfo, callerTerminal and dropFileProblem with what each
// case expects. The globals outlive a test, so resetCallerInfo runs before and after it and again
// ahead of each parse. Recognition by name is tried separately through recogniseDropFile, with no
// file on disk; the parsing tests skip it and set dropKind by hand.
class Door32 : public ::testing::Test {
 protected:
  void SetUp() override {
    resetCallerInfo();
    // mkdtemp replaces the six X's in place, so it needs this writable string, which afterwards
    // holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "tallykin_door32_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    resetCallerInfo();
    // Also runs when SetUp failed at mkdtemp; dir_ is then still empty and nothing is removed.
    fs::remove_all(dir_);
  }

  // Reads `lines` joined by `eol` as a DOOR32.SYS; returns the result code.
  int read(const Lines& lines, const char* eol = "\r\n") {
    std::string bytes;
    // The last line gets an end too. A file whose last line lacks one has to be built by hand, as
    // refusedFiles does.
    for (const std::string& l : lines) bytes += l + eol;
    const std::string path = (dir_ / "door32.sys").string();
    // Binary mode keeps the line ends exactly as the case gives them. The unnamed stream closes at
    // the end of this statement, so the bytes are in the file before it is read back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    resetCallerInfo();
    // Set after the reset, which would otherwise be free to undo it; no name recognition runs here
    // to supply the kind.
    callerInfo.dropKind = DropFileKind::Door32Sys;
    return readTextDropFile(path.c_str());
  }

  fs::path dir_;
};

// Recognised after the five classic kinds, at the end of the name, in any case.
TEST_F(Door32, recognisedByTheEndOfItsName) {
  struct Case {
    const char* path;
    DropFileKind kind;
  };
  // The last three cases guard the order and the anchoring: PCBOARD in a folder name wins over
  // door32.sys, a folder called door32.sys does not count, and neither does the name with .bak
  // behind it.
  const Case cases[] = {
      {"/bbs/node1/door32.sys", DropFileKind::Door32Sys},
      {"/bbs/node1/Door32.Sys", DropFileKind::Door32Sys},
      {"DOOR32.SYS", DropFileKind::Door32Sys},
      {"/bbs/PCBOARD/door32.sys", DropFileKind::PcboardSys},
      {"/bbs/door32.sys/DOOR.SYS", DropFileKind::DoorSys},
      {"/bbs/door32.sys.bak", DropFileKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    resetCallerInfo();
    EXPECT_EQ(recogniseDropFile(c.path), c.kind != DropFileKind::None);
    EXPECT_EQ(callerInfo.dropKind, c.kind);
  }
}

// What each host writes (its own line 1/2 habits, names, emulation words,
// line ends), and the caller facts the session takes from it.
TEST_F(Door32, hostVariants) {
  struct Case {
    const char* host;
    Lines lines;
    const char* eol;
    // From here down the members are the expected results; those above are the file's content.
    int16_t commType;
    int32_t handle;
    const char* speed;
    const char* name;
    int16_t minutes;
    bool ansi;
    const char* node;
  };
  const Case cases[] = {
      {"Synchronet socket",
       {"2", "5", "38400", "Synchronet 3.20", "12", "John Smith", "Johnny", "90", "57", "1", "3"},
       "\n", 2, 5, "38400", "Johnny", 57, true, "3"},
      {"Synchronet stdio",
       {"0", "-1", "38400", "Synchronet 3.20", "12", "John Smith", "Johnny", "90", "57", "1", "3"},
       "\n", 0, -1, "Local", "Johnny", 57, true, "3"},
      {"ENiGMA older",
       {"2", "-1", "57600", "ENiGMA 1/2 v0.0.12", "4", "", "Jane", "30", "120", "1", "2"},
       "\r\n", 2, -1, "57600", "Jane", 120, true, "2"},
      {"ENiGMA newer",
       {"0", "0", "57600", "ENiGMA 1/2 v0.0.14", "4", "Jane Doe", "Jane", "30", "120", "1", "2"},
       "\r\n", 0, 0, "Local", "Jane", 120, true, "2"},
      {"WWIV counts seconds",
       {"0", "7", "115200", "WWIV 5.9", "1", "SYSOP", "Sysop", "255", "3600", "1", "1"},
       "\n", 0, 7, "Local", "Sysop", 60, true, "1"},
      {"Mystic",
       {"2", "0", "115200", "Mystic 1.12", "2", "Bob Jones", "bob", "20", "45", "1", "4"},
       "\r\n", 2, 0, "11520", "bob", 45, true, "4"},
      {"Maximus NG words",
       {"2", "9", "38400", "Maximus", "3", "alice", "alice", "100", "30", "ASCII", "12"},
       "\n", 2, 9, "38400", "alice", 30, false, "12"},
      {"Maximus NG ANSI word",
       {"0", "9", "38400", "Maximus", "3", "alice", "alice", "100", "30", "ansi", "1"},
       "\n", 0, 9, "Local", "alice", 30, true, "1"},
      {"Talisman, ASCII caller, extra and blank lines",
       {"0", "4", "19200", "Talisman", "8", "Carl", "carl", "10", "15", "0", "5", "", "extra"},
       "\r\n", 0, 4, "Local", "carl", 15, false, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_EQ(read(c.lines, c.eol), DOOR_READY) << dropFileProblem;
    EXPECT_EQ(callerInfo.commType, c.commType);
    EXPECT_EQ(callerInfo.commHandle, c.handle);
    EXPECT_EQ(callerInfo.comPort, c.commType == 0 ? 0 : 1);
    EXPECT_STREQ(callerInfo.connectSpeed, c.speed);
    EXPECT_STREQ(callerInfo.userName, c.name);  // the handle; the real name when it is empty
    // Index 5 is the file's sixth line. It is kept as the real name even when empty, as in the
    // older ENiGMA case.
    EXPECT_EQ(callerInfo.realName, c.lines[5]);
    EXPECT_EQ(callerInfo.minutesLeftAtStart, c.minutes);
    EXPECT_EQ(callerTerminal.ansi, c.ansi);
    EXPECT_EQ(callerTerminal.ansiControl, c.ansi);
    EXPECT_STREQ(callerInfo.nodeNumber, c.node);
    EXPECT_TRUE(callerTerminal.displayOn);
    EXPECT_TRUE(callerInfo.textDropFile);
    EXPECT_STREQ(dropFileProblem, "");
  }
}

// Long texts are cut at their fields; the record number and security too.
TEST_F(Door32, fieldsCutToTheirWidths) {
  // Numbers too large for a signed 16-bit field stop at 32767 instead of wrapping; 70000 would
  // otherwise come out as 4464. Texts keep their first characters: 25 of the real name, 5 of the
  // speed and the security level, 2 of the node. Emulation 4 counts as ANSI, just as 1 does.
  ASSERT_EQ(read({"1", "3", "115200", "X", "70000", "A Very Long Real Name Indeed Yes", "a", "1234567", "99999999",
                  "4", "123"}),
            DOOR_READY);
  EXPECT_STREQ(callerInfo.realName, "A Very Long Real Name Ind");
  EXPECT_STREQ(callerInfo.userName, "a");
  EXPECT_STREQ(callerInfo.connectSpeed, "11520");
  EXPECT_EQ(callerInfo.userRecordNumber, 32767);
  EXPECT_STREQ(callerInfo.securityText, "12345");
  EXPECT_EQ(callerInfo.minutesLeftAtStart, 32767);
  EXPECT_TRUE(callerTerminal.ansi);
  EXPECT_STREQ(callerInfo.nodeNumber, "12");
}

TEST_F(Door32, refusedFiles) {
  // A file that is accepted; each refused one below differs from it in a single respect, so the
  // problem text can only come from that.
  const Lines good = {"2", "5", "38400", "BBS", "1", "Name", "alias", "10", "60", "1", "1"};
  struct Case {
    const char* what;
    Lines lines;
    const char* problem;
  };
  Lines shortFile = good;
  shortFile.resize(10);
  Lines type3 = good;
  type3[0] = "3";
  // A plain text-to-number conversion gives 0 for a word or a blank, which would pass for a local
  // caller. Both must be refused instead.
  Lines typeWord = good;
  typeWord[0] = "telnet";
  Lines typeNegative = good;
  typeNegative[0] = "-1";
  Lines typeBlank = good;
  typeBlank[0] = "";
  const Case cases[] = {
      {"ten lines", shortFile, "fewer than 11 lines"},
      {"comm type 3", type3, "line 1 (comm type) is not 0, 1 or 2"},
      {"comm type a word", typeWord, "line 1 (comm type) is not 0, 1 or 2"},
      {"comm type -1", typeNegative, "line 1 (comm type) is not 0, 1 or 2"},
      {"comm type blank", typeBlank, "line 1 (comm type) is not 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.lines), DOOR_UNUSABLE);
    EXPECT_STREQ(dropFileProblem, c.problem);
  }
  // Eleven lines of which the last has no line end still count as eleven.
  std::string bytes;
  // For the last index, 10, the condition is false, so the node digit is the final byte of the
  // file.
  for (size_t i = 0; i < good.size(); ++i) bytes += good[i] + (i + 1 < good.size() ? "\n" : "");
  const std::string path = (dir_ / "DOOR32.SYS").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  resetCallerInfo();
  callerInfo.dropKind = DropFileKind::Door32Sys;
  EXPECT_EQ(readTextDropFile(path.c_str()), DOOR_READY);
  EXPECT_STREQ(callerInfo.nodeNumber, "1");
  // An empty file, as for every text kind.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  resetCallerInfo();
  callerInfo.dropKind = DropFileKind::Door32Sys;
  EXPECT_EQ(readTextDropFile(path.c_str()), DOOR_UNUSABLE);
  // The result code is the same as for the ten-line file; only the missing problem text tells the
  // two apart.
  EXPECT_STREQ(dropFileProblem, "");
}

}  // namespace
