// The built program on a pseudo-terminal, in local mode on a copy of the demo
// directory: a sysop answers a form at the console and leaves; the answer
// file, the user-day file and DOOR.SYS show it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/pty_child.h"
#include "tests/sessions/quick_poll.h"
#include "tests/support/door_fixture.h"
#include "tests/support/vt_screen.h"

namespace {

namespace fs = std::filesystem;

class Process : public DoorFixture {};

TEST_F(Process, answerAFormAtTheConsoleAndLeave) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  fs::remove(fs::path(scratch) / "run-demo.sh");
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  ASSERT_NO_FATAL_FAILURE(answerQuickAndLeave(door, door));

  std::string answers = readFile("quick.LCK");
  ASSERT_EQ(answers.size(), 70u);
  EXPECT_EQ(answers.substr(0, 12), std::string("DEMO CALLER\0", 12));
  EXPECT_EQ(answers[30], 3);
  EXPECT_EQ(readFile("tallykin.dat").size() % 512, 0u);
  std::string doorSys = readFile("DOOR.SYS");
  size_t at = 0;
  for (int i = 1; i < 42; ++i) at = doorSys.find("\r\n", at) + 2;
  EXPECT_EQ(doorSys.substr(at, doorSys.find("\r\n", at) - at), "10");
  EXPECT_NE(readFile("screen.txt").find("Returning to system, Please wait..."), std::string::npos);
}

TEST_F(Process, terminationSignalEndsTheSessionThroughTheDoorExit) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000));
  door.send("\r");
  ASSERT_TRUE(door.waitFor("Your selection:", 5000));
  kill(door.pid(), SIGTERM);  // the sysop's window closed, or the BBS ends the node
  EXPECT_EQ(door.waitExit(5000), 0);
  EXPECT_NE(readFile("screen.txt").find("Returning to system, Please wait..."), std::string::npos);
  EXPECT_TRUE(fileExists("tallykin.dat"));  // the user-day record was still closed
  EXPECT_FALSE(fileExists("tallykin.lck"));
  // The log tells the sysop why the session ended.
  std::string log = readFile("tallykin.log");
  EXPECT_NE(log.find(" start caller=\"DEMO CALLER\""), std::string::npos) << log;
  EXPECT_NE(log.find(" signal name=SIGTERM\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" exit status=0\n"), std::string::npos) << log;
}

// Every start-up failure leaves one line on standard error naming the file (or
// the port option) and the reason, and keeps its exit status; no argument at
// all gives the usage.
TEST_F(Process, startFailuresAreNamedOnStandardError) {
  writeFile("DOOR.SYS", "");
  fs::create_directories(fs::path(scratch) / "sub" / "DOOR.SYS");
  fs::create_directories(fs::path(scratch) / "short");
  fs::create_directories(fs::path(scratch) / "comm");
  writeFile("short/door32.sys", "0\n0\n0\nBBS\n1\nName\n");
  writeFile("comm/door32.sys", "3\n0\n0\nBBS\n1\nName\nalias\n10\n60\n1\n1\n");
  struct Case {
    const char* arguments;
    int status;
    const char* line;  // the first line of standard error
  };
  const Case cases[] = {
      {"", 0, "usage: tallykin <drop file> [PORT:<hex address>:<irq> | PORT:F:<n>] [LINE:<line>]"},
      {"nowhere/DOOR.SYS", 1, "tallykin: nowhere/DOOR.SYS: drop file not found"},
      {"sub/DOOR.SYS", 1, "tallykin: sub/DOOR.SYS: not an ordinary file"},
      {"DOOR.SYS", 2, "tallykin: DOOR.SYS: drop file is empty"},
      {"CHAIN.TXT", 3,
       "tallykin: CHAIN.TXT: drop file of no known kind (the name must contain PCBOARD, DOOR.SYS, DORINFO, "
       "CALLINFO.BBS or GENERIC.SYS, or end in DOOR32.SYS)"},
      {"short/door32.sys", 2, "tallykin: short/door32.sys: unusable drop file: fewer than 11 lines"},
      {"comm/door32.sys", 2,
       "tallykin: comm/door32.sys: unusable drop file: line 1 (comm type) is not 0, 1 or 2"},
      {"DOOR.SYS LINE:stdio CHARSET:UTF8 line:fd:0", 7,
       "tallykin: line:fd:0: a second LINE: word after LINE:stdio (give each of PORT:, LINE:, CHARSET: and ANSI: "
       "at most "
       "once)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string command = std::string("'") + TALLYKIN_BINARY + "' " + c.arguments + " </dev/null >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    std::string err = readFile("err.txt");
    EXPECT_EQ(err.substr(0, err.find('\n')), c.line);
    if (c.status != 0) {
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line only";
    }
    EXPECT_EQ(readFile("out.txt"), "");
  }
  // A FOSSIL port whose line cannot be opened: the line is named once, then
  // the option that needed it.
  writeFile("DOOR.SYS", "COM2:\r\n2400\r\n");
  std::string command = std::string("TALLYKIN_COM2=nowhere/com2 '") + TALLYKIN_BINARY +
                        "' DOOR.SYS PORT:F:2 </dev/null >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 8);
  EXPECT_EQ(readFile("err.txt"),
            "tallykin: COM2: nowhere/com2: No such file or directory\n"
            "tallykin: PORT:F:2: no FOSSIL driver for this port\n");
}

}  // namespace

namespace {

// The sysop at the console: chat, a shell through COMSPEC, and F8, with the
// keys as an xterm sends them.
TEST_F(Process, sysopChatsShellsOutAndEndsTheDoor) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  writeFile("shell.sh", "#!/bin/sh\necho ran > shell-ran.txt\necho SHELL-WAS-HERE\n");
  fs::permissions(fs::path(scratch) / "shell.sh", fs::perms::owner_all);
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch,
                         {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt", "COMSPEC=" + scratch + "/shell.sh"}));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000)) << door.output();
  door.send("\x1b[21~");  // F10
  ASSERT_TRUE(door.waitFor("Sysop chat active.", 5000)) << door.output();
  door.send("typed in chat");
  ASSERT_TRUE(door.waitFor("typed in chat", 5000));
  door.send("\x1b");  // a lone Esc ends the chat
  ASSERT_TRUE(door.waitFor("Sysop chat ended.", 5000)) << door.output();
  door.send("\x1b[15~");  // F5
  ASSERT_TRUE(door.waitFor("Sysop has returned. Thanks for waiting.", 5000)) << door.output();
  size_t shellAt = door.output().find("SHELL-WAS-HERE");
  ASSERT_NE(shellAt, std::string::npos);
  EXPECT_NE(door.output().find("ALT-H=Help", shellAt), std::string::npos);  // the whole screen drawn again
  door.send("\x1b[19~");  // F8
  EXPECT_EQ(door.waitExit(5000), 0);
  EXPECT_TRUE(fileExists("shell-ran.txt"));
  std::string screen = readFile("screen.txt");
  EXPECT_NE(screen.find("Sysop has requested your return to the board..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("ALT-H=Help"), std::string::npos);
  // The terminal was handed back on the normal screen: no alternate screen left open.
  const std::string& out = door.output();
  EXPECT_EQ(out.rfind("\x1b[?1049h") < out.rfind("\x1b[?1049l") || out.find("\x1b[?1049h") == std::string::npos,
            true);
}

}  // namespace

namespace {

// The title's double-line box under each way of showing CP437: a UTF-8
// locale, LANG=C on a terminal that does not answer the UTF-8 probe (the
// line-drawing set), and ASCII when asked for; the keyboard follows suit.
TEST_F(Process, boxCharactersShowWhateverTheLocale) {
  struct Case {
    std::vector<std::string> environment;
    std::vector<std::string> expected;  // each somewhere in the output
    bool lineDrawing;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8", "LANG=C.UTF-8"}, {"\xe2\x95\x94\xe2\x95\x90"}, false},  // ╔═
      {{"LC_ALL=C", "LANG=C"}, {"\x1b(0", "lq", "x"}, true},  // the VT100 set: corner, line, side
      {{"LC_ALL=C", "LANG=C", "TALLYKIN_GLYPHS=ascii"}, {" +=", " |"}, false},
  };
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.back());
    PtyChild door;
    ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, c.environment));
    ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000)) << door.output();
    for (const std::string& e : c.expected) EXPECT_NE(door.output().find(e), std::string::npos) << e;
    EXPECT_EQ(door.output().find("\x1b(0") != std::string::npos, c.lineDrawing);
    door.send("\xe8");  // Alt-H as the meta bit, whatever the character set
    EXPECT_TRUE(door.waitFor("N=Next X=DOS H=Com port status", 5000));
    door.send("\x1b[19~");  // F8
    EXPECT_EQ(door.waitExit(5000), 0);
  }
}

}  // namespace

namespace {

TEST_F(Process, smallerTerminalShowsWhatFitsAndANoticeAndResizeRedraws) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000));
  door.resize(20, 60);
  ASSERT_TRUE(door.waitFor("This terminal is 60x20; the door's screen is 80x25", 5000)) << door.output();
  door.resize(30, 100);
  ASSERT_TRUE(door.waitFor("ALT-H=Help", 5000));  // the status rows are back in full
  EXPECT_EQ(door.output().find("This terminal is 100x30"), std::string::npos);
  door.send("\x1b[19~");
  EXPECT_EQ(door.waitExit(5000), 0);
}

TEST_F(Process, eightyByTwentyFourShowsTheCallersRowsAndTheFirstStatusRow) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000));
  door.drain(100);
  size_t mark = door.output().size();
  door.resize(24, 80);
  door.send("\r");
  ASSERT_TRUE(door.waitFor("Your selection:", 5000));
  door.drain(200);
  VtScreen screen(24, 80);
  screen.feed(door.output().substr(mark));
  EXPECT_EQ(screen.row(0), "Welcome to TALLY KIN! (10/28/91)");
  EXPECT_EQ(screen.row(23).rfind("1 (Local) SYSOP - Springfield", 0), 0u) << screen.row(23);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(screen.row(r).find("This terminal is"), std::string::npos) << r;
  door.resize(25, 80);
  ASSERT_TRUE(door.waitFor("ALT-H=Help", 5000));  // the second status row is back
  door.send("\x1b[19~");
  EXPECT_EQ(door.waitExit(5000), 0);
}

}  // namespace
