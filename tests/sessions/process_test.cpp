// The built program on a pseudo-terminal, in local mode on a copy of the demo
// directory: a sysop answers a form at the console and leaves; the answer
// file, the user-day file and DOOR.SYS show it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "poll/forms.h"
#include "terminal/platform/files.h"
#include "terminal/platform/host/pty_child.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

class Process : public DoorFixture {};

TEST_F(Process, answerAFormAtTheConsoleAndLeave) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  fs::remove(fs::path(scratch) / "run-demo.sh");
  std::vector<std::string> forms = formFileNames();
  char key = 0;
  for (size_t i = 0; i < forms.size(); ++i)
    if (forms[i] == "quick.qqq") key = static_cast<char>('1' + i);
  ASSERT_NE(key, 0);

  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000)) << door.output();
  door.send("\r");
  ASSERT_TRUE(door.waitFor("Your selection:", 5000));
  door.send("A");
  ASSERT_TRUE(door.waitFor("Which form? (0 = none)", 5000));
  door.send(std::string(1, key));
  ASSERT_TRUE(door.waitFor("Press (Enter) to continue:", 5000));
  door.send("\r");
  ASSERT_TRUE(door.waitFor("Your answer (Q = quit)", 5000));
  door.send("3");
  ASSERT_TRUE(door.waitFor("Your selection:", 5000));
  door.send("X");
  ASSERT_EQ(door.waitExit(5000), 0);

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
}

// Every start-up failure leaves one line on standard error naming the file (or
// the port option) and the reason, and keeps its exit status; no argument at
// all gives the usage.
TEST_F(Process, startFailuresAreNamedOnStandardError) {
  writeFile("DOOR.SYS", "");
  fs::create_directories(fs::path(scratch) / "sub" / "DOOR.SYS");
  struct Case {
    const char* arguments;
    int status;
    const char* line;  // the first line of standard error
  };
  const Case cases[] = {
      {"", 0, "usage: tallykin <drop file> [PORT:<hex address>:<irq> | PORT:F:<n>]"},
      {"nowhere/DOOR.SYS", 1, "tallykin: nowhere/DOOR.SYS: drop file not found"},
      {"sub/DOOR.SYS", 1, "tallykin: sub/DOOR.SYS: not an ordinary file"},
      {"DOOR.SYS", 2, "tallykin: DOOR.SYS: drop file is empty"},
      {"CHAIN.TXT", 3,
       "tallykin: CHAIN.TXT: drop file of no known kind (the name must contain PCBOARD, DOOR.SYS, DORINFO, "
       "CALLINFO.BBS or GENERIC.SYS)"},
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
}

}  // namespace
