// The built program on a pseudo-terminal, in local mode on a copy of the demo
// directory: a sysop answers a form at the console and leaves; the answer
// file, the user-day file and DOOR.SYS show it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "terminal/platform/files.h"
#include "terminal/platform/host/pty_child.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

class Process : public DoorFixture {};

TEST_F(Process, answerAFormAtTheConsoleAndLeave) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  fs::remove(fs::path(scratch) / "run-demo.sh");
  std::vector<std::string> forms = dosFindFiles("*.qqq");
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

}  // namespace
