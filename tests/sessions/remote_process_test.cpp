// The built program with a caller on a real line of the host: one side of a
// pty pair named by TALLYKIN_COM1, or one end of a socketpair handed over as
// fd:N. The sysop's console is a pty of its own; the caller's side is played
// here and rendered the way a terminal program would show it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/files.h"
#include "host/pty_child.h"
#include "sim/sim_pc.h"
#include "tests/sessions/caller_end.h"
#include "tests/sessions/quick_poll.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

class RemoteProcess : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
    fs::remove(fs::path(scratch) / "run-demo.sh");
    // The demo's DOOR.SYS, for a caller on COM1 at 2400.
    std::string doorSys = readFile("DOOR.SYS");
    doorSys = "COM1:\r\n2400\r\n" + doorSys.substr(doorSys.find("\r\n", doorSys.find("\r\n") + 2) + 2);
    writeFile("DOOR.SYS", doorSys);
  }

  void start(const std::string& line) {
    ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch,
                           {"TALLYKIN_COM1=" + line, "TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  }

  void expectAnsweredAndCredited(const CallerEnd& caller) {
    std::string answers = readFile("quick.LCK");
    ASSERT_EQ(answers.size(), 70u);
    EXPECT_EQ(answers[30], 3);
    std::string doorSys = readFile("DOOR.SYS");
    size_t at = 0;
    for (int i = 1; i < 42; ++i) at = doorSys.find("\r\n", at) + 2;
    EXPECT_EQ(doorSys.substr(at, doorSys.find("\r\n", at) - at), "10");
    CallerScreen screen;
    screen.feed(caller.received().substr(caller.received().rfind("\x1b[2J")));
    EXPECT_NE(screen.text().find("Your selection:"), std::string::npos) << screen.text();
    EXPECT_NE(screen.text().find("Returning to system, Please wait..."), std::string::npos) << screen.text();
    EXPECT_NE(readFile("screen.txt").find("Returning to system, Please wait..."), std::string::npos);
    EXPECT_FALSE(fileExists("quick.SEM"));
    EXPECT_FALSE(fileExists("tallykin.lck"));
  }

  PtyChild door;
};

TEST_F(RemoteProcess, callerOnAPtyAnswersAFormAndLeaves) {
  std::string slave;
  int master = openPtyPair(slave);
  ASSERT_GE(master, 0);
  CallerEnd caller(master);
  caller.console = &door;
  start(slave);
  answerQuickAndLeave(caller, door);
  expectAnsweredAndCredited(caller);
}

TEST_F(RemoteProcess, callerOnAnInheritedSocketAnswersAFormAndLeaves) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  CallerEnd caller(pair[0]);
  caller.console = &door;
  fcntl(pair[0], F_SETFD, FD_CLOEXEC);
  start("fd:" + std::to_string(pair[1]));
  close(pair[1]);
  answerQuickAndLeave(caller, door);
  expectAnsweredAndCredited(caller);
}

// What the session on the virtual clock cannot show: the real process ends
// when its host line goes (a pty closed, a socket shut) and leaves no lock.
// The timings of the end are that test's; each line kind runs on its own.
class RemoteProcessHangUp : public RemoteProcess, public testing::WithParamInterface<bool> {};

TEST_P(RemoteProcessHangUp, callerClosingInTheMiddleOfAFormEndsTheDoorWithNoLockLeft) {
  bool socket = GetParam();
  std::string line;
  int mine = -1, theirs = -1;
  if (socket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    mine = pair[0];
    theirs = pair[1];
    fcntl(mine, F_SETFD, FD_CLOEXEC);
    line = "fd:" + std::to_string(theirs);
  } else {
    mine = openPtyPair(line);
    ASSERT_GE(mine, 0);
  }
  CallerEnd caller(mine);
  caller.console = &door;
  start(line);
  if (theirs >= 0) close(theirs);
  ASSERT_NO_FATAL_FAILURE(toTheQuickQuestion(caller));
  caller.hangUp();
  EXPECT_EQ(door.waitExit(30000), 0);
  EXPECT_EQ(readFile("quick.LCK").size(), 0u);
  EXPECT_FALSE(fileExists("quick.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

INSTANTIATE_TEST_SUITE_P(Line, RemoteProcessHangUp, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "socket" : "pty"; });

// A line that cannot be opened: the caller never reached the door, and the
// exit status says so (10), with the line named on standard error.
TEST_F(RemoteProcess, aLineThatCannotBeOpenedEndsTheDoorWithStatusTen) {
  for (const char* line : {"fd:77", "/dev/no-such-line"}) {
    SCOPED_TRACE(line);
    PtyChild again;
    ASSERT_TRUE(again.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {std::string("TALLYKIN_COM1=") + line}));
    EXPECT_EQ(again.waitExit(15000), 10);
    EXPECT_FALSE(fileExists("tallykin.lck"));
  }
}

// A crash, or a signal the door has no use for, while the caller is on a pty
// line: the line gets its modes back (not left raw, CLOCAL as it was), no
// lock file stays, and the door dies by that same signal.
TEST_F(RemoteProcess, aFatalSignalPutsTheCallersLineBackAndDiesByIt) {
  for (int sig : {SIGQUIT, SIGABRT, SIGSEGV, SIGUSR1}) {
    SCOPED_TRACE(sig);
    std::string line;
    int mine = openPtyPair(line);
    ASSERT_GE(mine, 0);
    int slave = open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // to read the line's modes
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    CallerEnd caller(mine);
    PtyChild again;
    caller.console = &again;
    ASSERT_TRUE(again.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch, {"TALLYKIN_COM1=" + line}));
    ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 8000));
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & ICANON);  // the door has the line
    kill(again.pid(), sig);
    EXPECT_EQ(again.waitExit(5000), 128 + sig);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_FALSE(fileExists("tallykin.lck"));
    close(slave);
    close(mine);
  }
}

}  // namespace
