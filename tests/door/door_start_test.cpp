// Door start-up: kind recognition, result codes, local detection, the hooks
// it installs and gives back, and the GENERIC.SYS name prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "door/caller_info.h"
#include "door/door_exit.h"
#include "door/door_start.h"
#include "pc/line_choice.h"
#include "pc/pc.h"
#include "pc/video.h"
#include "terminal/caller_charset.h"
#include "terminal/port.h"
#include "terminal/serial.h"
#include "tests/support/door_fixture.h"

namespace {

// Runs doorStart on drop files written for each case and checks the result code, the caller facts,
// the chosen line and the interrupt vectors. Keys and terminal answers are queued on the simulated
// PC beforehand, because doorStart itself reads them while it asks for a name or probes the
// terminal. A start that returns DOOR_READY is followed by doorExit, which gives the hooks back; a
// refused one is not. Tests that loop over several starts call resetDoorGlobals between them, so
// that a line, charset or caller from one case cannot decide the next.
class DoorStart : public DoorFixture {
 protected:
  // A 31-line DOOR.SYS on COM0: (local) or COM1: at 2400.
  std::string doorSys(bool local) {
    std::string s = local ? "COM0:\r\n0\r\n" : "COM1:\r\n2400\r\n";
    const char* rest[] = {"N", "1", "2400", "Y", "N", "N", "N", "JANE DOE", "ELSEWHERE", "", "", "",
                          "10", "", "", "", "45", "GR"};
    for (const char* l : rest) s += std::string(l) + "\r\n";
    while (std::count(s.begin(), s.end(), '\n') < 31) s += "\r\n";
    return s;
  }
};

TEST_F(DoorStart, recognisesTheKindByWordsAnywhereInThePath) {
  struct Case {
    const char* path;
    DropFileKind kind;
    // Two characters, filled with blanks. The digit comes from a DORINFO name; node2 in the folder
    // of a door.sys leaves the field blank.
    const char* node;
  };
  const Case cases[] = {
      {"C:\\PCBOARD\\DOOR.SYS", DropFileKind::PcboardSys, "  "},  // the search order beats the name
      {"pcboard.sys", DropFileKind::PcboardSys, "  "},
      {"DORINFO1.DEF", DropFileKind::DorinfoDef, "1 "},
      {"C:\\BBS\\dorinfo1.def", DropFileKind::DorinfoDef, "1 "},
      {"/bbs/node3/DORINFO3.DEF", DropFileKind::DorinfoDef, "3 "},
      {"/bbs/CALLINFO.BBS", DropFileKind::CallinfoBbs, "  "},
      {"/bbs/node2/door.sys", DropFileKind::DoorSys, "  "},
      {"GENERIC.SYS", DropFileKind::GenericSys, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    resetCallerInfo();
    ASSERT_TRUE(recogniseDropFile(c.path));
    EXPECT_EQ(callerInfo.dropKind, c.kind);
    EXPECT_STREQ(callerInfo.nodeNumber, c.node);
  }
}

TEST_F(DoorStart, resultCodes) {
  // The empty file needs a folder of its own because its name must stay DOOR.SYS: any other would
  // fail as an unknown kind before the content mattered.
  std::filesystem::create_directory("empty");
  writeFile("empty/DOOR.SYS", "");
  EXPECT_EQ(doorStart("/nowhere/CHAIN.TXT", nullptr), DOOR_UNKNOWN_KIND);  // before any file is opened
  EXPECT_EQ(doorStart("missing/DOOR.SYS", nullptr), DOOR_CANNOT_OPEN);
  EXPECT_EQ(doorStart("empty/DOOR.SYS", nullptr), DOOR_UNUSABLE);
  // Three failed starts in a row, none followed by doorExit, must leave no serial hook behind.
  EXPECT_EQ(serialPort.hooksInstalled, 0);
}

TEST_F(DoorStart, localDropFileInstallsHooksAndTheyComeOff) {
  writeFile("door.sys", doorSys(true));
  // Taken before the start, so that the comparisons after doorExit prove that the very same
  // handlers are back.
  InterruptHandler video = getVector(VEC_VIDEO), dos = getVector(VEC_DOS), brk = getVector(VEC_CTRL_BREAK);
  ASSERT_EQ(doorStart("door.sys", nullptr), DOOR_READY);  // opened as given: lower case
  EXPECT_TRUE(callerTerminal.localMode);
  EXPECT_STREQ(callerInfo.connectSpeed, "Local");
  EXPECT_STREQ(callerInfo.userName, "JANE DOE");
  EXPECT_NE(getVector(VEC_VIDEO), video);
  EXPECT_NE(getVector(VEC_DOS), dos);
  EXPECT_EQ(getVector(VEC_CTRL_BREAK), breakHandler);

  pc->pressBreak();  // a local Ctrl-Break (SIGINT on the host) ends the session
  deliveryPoint();
  EXPECT_EQ(sessionEnded, 1);

  // Cleared by hand so that the break just tried does not carry over into the exit.
  sessionEnded = 0;
  doorExit();
  EXPECT_EQ(getVector(VEC_VIDEO), video);
  EXPECT_EQ(getVector(VEC_DOS), dos);
  EXPECT_EQ(getVector(VEC_CTRL_BREAK), brk);
  EXPECT_NE(pc->localScreen().find("Returning to system, Please wait..."), std::string::npos);
}

TEST_F(DoorStart, remoteDropFileIsNotLocal) {
  writeFile("DOOR.SYS", doorSys(false));
  // The PORT: word leaves the port number and speed from the drop file as they are.
  ASSERT_EQ(doorStart("DOOR.SYS", "PORT:3F8:4"), DOOR_READY);
  EXPECT_FALSE(callerTerminal.localMode);
  EXPECT_EQ(callerInfo.comPort, 1);
  EXPECT_STREQ(callerInfo.connectSpeed, "2400");
  doorExit();
}

// ANSI:DETECT: colour and screen control as the caller's terminal answers
// the cursor-position request, whatever the drop file says; UTF-8 when the
// terminal showed a UTF-8 character as one column, unless a charset was named.
TEST_F(DoorStart, ansiDetectAsksTheCallersTerminal) {
  struct Case {
    const char* what;
    // With one answer only, ANSI is accepted but the charset stays CP437, since a width needs two
    // column reports: 1 then 2 is one column, 1 then 3 is two.
    std::string answers;  // what the terminal sends back to both requests
    bool charsetNamed;
    bool ansi;
    bool utf8;
  };
  const Case cases[] = {
      {"a UTF-8 xterm-family terminal", "\x1b[24;1R\x1b[24;2R", false, true, true},
      {"a CP437 BBS terminal: two columns", "\x1b[1;1R\x1b[1;3R", false, true, false},
      {"a UTF-8 terminal, the charset named", "\x1b[24;1R\x1b[24;2R", true, true, false},
      {"an answer after other bytes", "\r\x1b[1;1R", false, true, false},
      {"a plain terminal stays silent", "", false, false, false},
      {"another sequence is no answer", "\x1b[1;1X", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetDoorGlobals();
    // A fresh PC for each case, so no unread keys, caller bytes or screen text are left from the
    // one before.
    pc = std::make_unique<SimPc>();
    const char* cp437[] = {"CHARSET:CP437"};
    // With a count of 0 the word in the array is not looked at, which stands for a caller setup
    // without a named charset.
    ASSERT_EQ(selectCallerCharset(cp437, c.charsetNamed ? 1 : 0, nullptr), 0);
    // COM1 makes the session remote, so there is a caller's terminal to ask; the file gives no
    // user name, hence the typed one.
    writeFile("GENERIC.SYS", "TALLYKIN\r\nCOM1:\r\n30\r\n");
    pc->callerTypes(c.answers);
    pc->typeKeys("Sam\r");
    ASSERT_EQ(doorStart("GENERIC.SYS", nullptr, nullptr, "ANSI:DETECT"), DOOR_READY);
    EXPECT_EQ(callerTerminal.ansi, c.ansi);
    EXPECT_EQ(callerTerminal.ansiControl, c.ansi);
    EXPECT_EQ(callerCharset, c.utf8 ? CallerCharset::Utf8 : CallerCharset::Cp437);
    EXPECT_STREQ(callerInfo.userName, "SAM");  // the name is still asked for
    const std::string sent = pc->takeCallerBytes();
    // C3 A9 is one accented letter in UTF-8 but two glyphs in CP437, which is what the second
    // request measures. A silent terminal gets only the first request, and it is wiped with four
    // blanks, one per byte sent, since an escape sequence cannot be relied on there.
    const std::string probe = c.ansi ? "\x1b[6n\xC3\xA9\x1b[6n\r\x1b[K" : "\x1b[6n\r    \r";  // each erased
    // Only the start is compared; the name prompt follows in the same stream.
    EXPECT_EQ(sent.substr(0, probe.size()), probe);
    doorExit();
  }
  resetDoorGlobals();
  writeFile("DOOR.SYS", doorSys(false));
  // The drop file is good, so the refusal can only come from the ANSI word.
  EXPECT_EQ(doorStart("DOOR.SYS", nullptr, nullptr, "ANSI:YES"), DOOR_BAD_PORT);
  EXPECT_EQ(startFailureText(DOOR_BAD_PORT, "DOOR.SYS", nullptr, nullptr, "ANSI:YES"),
            "ANSI:YES: unknown ANSI option (ANSI:DETECT)");
}

// A LINE: word makes the session remote on the line it names, whatever the
// drop file says; a malformed one is 7, and its message names the word.
TEST_F(DoorStart, lineWordNamesTheCallersLine) {
  // A local drop file on purpose: a remote session on port 1 then proves that the word won over
  // COM0.
  writeFile("DOOR.SYS", doorSys(true));
  struct Case {
    const char* word;
    int result;
    const char* line;
  };
  // The prefix matches in any case and is dropped from the chosen line. The descriptors 5 and 7
  // are not opened by this test, so the word is judged by its form; a device needs its full path,
  // which is why ttyUSB0 alone is refused.
  const Case cases[] = {
      {"LINE:stdio", DOOR_READY, "stdio"},
      {"LINE:fd:5", DOOR_READY, "fd:5"},
      {"line:telnet:7", DOOR_READY, "telnet:7"},
      {"LINE:telnet:stdio", DOOR_READY, "telnet:stdio"},
      {"LINE:/dev/ttyUSB0", DOOR_READY, "/dev/ttyUSB0"},
      {"LINE:", DOOR_BAD_PORT, nullptr},
      {"LINE:fd:", DOOR_BAD_PORT, nullptr},
      {"LINE:fd:-1", DOOR_BAD_PORT, nullptr},
      {"LINE:fd:99999", DOOR_BAD_PORT, nullptr},
      {"LINE:telnet:x", DOOR_BAD_PORT, nullptr},
      {"LINE:ttyUSB0", DOOR_BAD_PORT, nullptr},
      {"LINE:telnet-host:3", DOOR_BAD_PORT, nullptr},  // the BBS's own mode, never the sysop's word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    resetDoorGlobals();
    ASSERT_EQ(doorStart("DOOR.SYS", nullptr, c.word), c.result);
    if (c.result == DOOR_READY) {
      EXPECT_FALSE(callerTerminal.localMode);
      EXPECT_EQ(callerInfo.comPort, 1);
      EXPECT_STREQ(chosenLine(), c.line);
      doorExit();
    } else {
      // rfind with position 0 can match only at the start, so this checks how the message begins
      // and leaves its ending free.
      EXPECT_EQ(startFailureText(c.result, "DOOR.SYS", nullptr, c.word).rfind(std::string(c.word) + ": malformed line option", 0), 0u);
    }
  }
}

// DOOR32.SYS's comm type picks the line when no LINE: word is given.
TEST_F(DoorStart, door32CommTypeChoosesTheLine) {
  // A pipe supplies a descriptor that is certainly open; 60000 and -1 serve as ones that are not.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string open = std::to_string(fds[0]);
  auto door32 = [](const std::string& type, const std::string& handle) {
    return type + "\n" + handle + "\n38400\nBBS\n1\nJane Doe\njane\n10\n60\n1\n1\n";
  };
  struct Case {
    std::string type, handle;
    int result;
    std::string line;  // empty: the port's usual host mapping
    bool local;
  };
  // An unusable handle is treated by type: type 1 falls back to the usual mapping of the port and
  // still starts, while type 2 has nothing but its handle and is refused. Type 0 stays local even
  // with an open handle.
  const Case cases[] = {
      {"0", open, DOOR_READY, "", true},
      {"1", open, DOOR_READY, "fd:" + open, false},
      {"1", "60000", DOOR_READY, "", false},
      {"2", open, DOOR_READY, "telnet-host:" + open, false},
      {"2", "60000", DOOR_CANNOT_OPEN, "", false},
      {"2", "-1", DOOR_CANNOT_OPEN, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.handle);
    resetDoorGlobals();
    writeFile("door32.sys", door32(c.type, c.handle));
    ASSERT_EQ(doorStart("door32.sys", nullptr), c.result);
    if (c.result != DOOR_READY) {
      EXPECT_EQ(startFailureText(c.result, "door32.sys", nullptr),
                "door32.sys: line 2 names handle " + c.handle + ", which is not an open descriptor");
      continue;
    }
    EXPECT_EQ(callerTerminal.localMode, c.local);
    if (!c.line.empty()) {
      EXPECT_STREQ(chosenLine(), c.line.c_str());
    } else {
      EXPECT_EQ(chosenLine(), nullptr);
    }
    doorExit();
  }
  // A LINE: word overrides the comm type.
  resetDoorGlobals();
  // The same pair was refused in the loop above; with a line named, the handle in the file no
  // longer matters.
  writeFile("door32.sys", door32("2", "60000"));
  ASSERT_EQ(doorStart("door32.sys", nullptr, "LINE:stdio"), DOOR_READY);
  EXPECT_STREQ(chosenLine(), "stdio");
  doorExit();
  // Closed only now, because the cases name this descriptor as an open one.
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DoorStart, genericSysAsksForTheName) {
  // The first line is not taken as the caller's name, so doorStart has to prompt for it.
  writeFile("GENERIC.SYS", "whatever\r\nCOM0:\r\n30\r\n");
  callerTerminal.displayOn = true;
  pc->typeKeys("john public\r");
  ASSERT_EQ(doorStart("GENERIC.SYS", nullptr), DOOR_READY);
  EXPECT_STREQ(callerInfo.userName, "JOHN PUBLIC");
  EXPECT_EQ(callerInfo.minutesLeftAtStart, 30);
  // The prompt and the answer were erased again.
  EXPECT_EQ(pc->localScreen().find("Please enter"), std::string::npos);
  // Lower case, as typed; the stored name is in capitals, so this looks for the echoed answer.
  EXPECT_EQ(pc->localScreen().find("john"), std::string::npos);
  doorExit();
}

TEST_F(DoorStart, genericSysAsksAgainForAnEmptyName) {
  writeFile("GENERIC.SYS", "whatever\r\nCOM0:\r\n30\r\n");
  callerTerminal.displayOn = true;
  // Three answers: nothing, three blanks, then a name. Blanks alone count as empty.
  pc->typeKeys("\r   \rann\r");
  ASSERT_EQ(doorStart("GENERIC.SYS", nullptr), DOOR_READY);
  EXPECT_STREQ(callerInfo.userName, "ANN");
  // No key left over shows that both empty answers were read and asked about again, not skipped.
  EXPECT_FALSE(pc->keysLeft());
  EXPECT_EQ(pc->localScreen().find("Please enter"), std::string::npos);
  doorExit();
}

TEST_F(DoorStart, genericSysNameIsCutAtTwentyFiveCharacters) {
  writeFile("GENERIC.SYS", "x\r\nCOM0:\r\n30\r\n");
  // 36 characters are typed; the 25th is y, so z and the digits are lost, and Enter still ends the
  // line.
  pc->typeKeys("abcdefghijklmnopqrstuvwxyz0123456789\r");
  ASSERT_EQ(doorStart("GENERIC.SYS", nullptr), DOOR_READY);
  EXPECT_STREQ(callerInfo.userName, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  doorExit();
}

}  // namespace
