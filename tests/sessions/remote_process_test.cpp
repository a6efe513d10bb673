// The built program with a caller on a real line of the host: one side of a
// pty pair named by TALLYKIN_COM1, or one end of a socketpair handed over as
// fd:N. The sysop's console is a pty of its own; the caller's side is played
// here and rendered the way a terminal program would show it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/files.h"
#include "host/pty_child.h"
#include "sim/sim_pc.h"
#include "tests/sessions/caller_end.h"
#include "tests/sessions/quick_poll.h"
#include "tests/support/door_fixture.h"
#include "tests/support/vt_screen.h"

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

// A caller who stops reading while the line stays up, with a title far
// larger than every buffer on the way: a silent one, and one who types but
// never reads. Neither may hold the node: each door ends at the inactivity
// time-out (three minutes) plus a few seconds, with the exit text shown
// locally, nothing stored and no lock left. Both doors run side by side, each
// in a folder of its own.
TEST_F(RemoteProcess, callersWhoNeverReadAreTimedOutWithNoLockLeft) {
  constexpr uint64_t TIMEOUT_MS = 3ull * 59 * 19 * 65536 * 1000 / 1193182;
  struct Node {
    bool typing;
    std::string folder, slave;
    int master = -1;
    PtyChild door;
    int status = -1;
  };
  Node nodes[2];
  std::string title;
  for (int i = 0; title.size() < 200 * 1024; ++i)
    title += "\x1b[" + std::to_string(31 + i % 7) + "mA title line that nobody reads, number " + std::to_string(i) + "\r\n";
  for (int n = 0; n < 2; ++n) {
    Node& node = nodes[n];
    node.typing = n == 1;
    node.folder = scratch + (node.typing ? "/typing" : "/silent");
    fs::create_directory(node.folder);
    for (const char* f : {"DOOR.SYS", "tallykin.var", "quick.qqq"}) fs::copy_file(fs::path(scratch) / f, fs::path(node.folder) / f);
    std::ofstream(node.folder + "/tallykin.ans", std::ios::binary) << title;
    node.master = openPtyPair(node.slave);
    ASSERT_GE(node.master, 0);
    fcntl(node.master, F_SETFL, fcntl(node.master, F_GETFL) | O_NONBLOCK);
  }
  const uint64_t start = nowMs();
  for (Node& node : nodes)
    ASSERT_TRUE(node.door.start({TALLYKIN_BINARY, "DOOR.SYS"}, node.folder,
                                {"TALLYKIN_COM1=" + node.slave, "TALLYKIN_SCREEN_DUMP=" + node.folder + "/screen.txt"}));
  uint64_t nextKey = start + 5000;
  // The doors are waited for until the time-out plus ten seconds, no longer.
  for (int running = 2; running > 0 && nowMs() < start + TIMEOUT_MS + 10000;) {
    running = 0;
    for (Node& node : nodes) {
      if (node.status >= 0) continue;
      node.door.drain(20);  // the sysop's screen is read; the caller's line is not
      node.status = node.door.waitExit(0);
      if (node.status < 0) ++running;
    }
    if (nowMs() >= nextKey) {
      nextKey += 2000;
      ssize_t sent = write(nodes[1].master, "k", 1);
      (void)sent;  // a full pty may refuse it: the caller only goes on typing
    }
  }
  for (Node& node : nodes) {
    SCOPED_TRACE(node.typing ? "a caller who types" : "a silent caller");
    EXPECT_EQ(node.status, 0);  // it ended, by itself
    std::ifstream dump(node.folder + "/screen.txt", std::ios::binary);
    std::string screen((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_NE(screen.find("Automatic disconnect, Keyboard Timeout!"), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(node.folder + "/quick.LCK") && fs::file_size(node.folder + "/quick.LCK") > 0);
    EXPECT_FALSE(fs::exists(node.folder + "/quick.SEM"));
    EXPECT_FALSE(fs::exists(node.folder + "/tallykin.lck"));
    if (node.status < 0) kill(node.door.pid(), SIGKILL);
    close(node.master);
  }
}

// The sysop's shell (F5) with a caller on the line: the caller has the
// notice before the program's first output, the sysop sees the door's screen
// with the notice before the program's output follows it, and while the
// program runs the line is still served, so a hang-up meanwhile is seen when
// the shell ends and the session ends as a lost line.
TEST_F(RemoteProcess, sysopShellTellsTheCallerFirstAndKeepsServingTheLine) {
  const std::string shell = scratch + "/shell.sh";
  std::ofstream(shell) << "#!/bin/sh\necho SHELL-MARKER\nsleep 3\n";
  fs::permissions(shell, fs::perms::owner_all);
  std::string slave;
  int master = openPtyPair(slave);
  ASSERT_GE(master, 0);
  CallerEnd caller(master);
  caller.console = &door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS"}, scratch,
                         {"TALLYKIN_COM1=" + slave, "TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt", "COMSPEC=" + shell}));
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 8000));
  caller.send("\r");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  ASSERT_TRUE(door.waitFor("Your selection:", 5000));
  door.send("\x1b[15~");  // F5
  ASSERT_TRUE(door.waitFor("Sysop has exited to DOS, please standby ...", 5000)) << door.output();
  ASSERT_TRUE(door.waitFor("SHELL-MARKER", 5000)) << door.output();
  // The program has begun and sleeps for 3 s: a notice held back until it
  // ends would come only then. A second is left for the pty to hand over
  // what the door wrote before the program began.
  EXPECT_TRUE(caller.waitFor("Sysop has exited to DOS, please standby ...", 1000)) << visible(caller.received(), 0);
  caller.hangUp();
  EXPECT_EQ(door.waitExit(30000), 0);
  EXPECT_NE(readFile("screen.txt").find("CARRIER LOST!!"), std::string::npos) << readFile("screen.txt");
  EXPECT_FALSE(fileExists("quick.SEM"));
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

TEST_F(RemoteProcess, everyScreenStartsOnTheTopRowOfAVt100FamilyTerminal) {
  // What a picocom or telnet user sees in an 80x24 xterm-family window: such
  // a terminal does not home the cursor on a clear by itself.
  std::string slave;
  int master = openPtyPair(slave);
  ASSERT_GE(master, 0);
  CallerEnd caller(master);
  caller.console = &door;
  start(slave);
  VtScreen screen(24, 80);
  size_t shown = 0;
  auto look = [&] {
    screen.feed(caller.received().substr(shown));
    shown = caller.received().size();
  };
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 8000));
  caller.send("\r");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  look();
  EXPECT_EQ(screen.firstTextRow(), 0);
  EXPECT_EQ(screen.row(0), "Welcome to TALLY KIN! (10/28/91)");
  caller.send("A");
  ASSERT_TRUE(caller.waitFor("Which form? (0 = none)", 5000));
  look();
  EXPECT_EQ(screen.firstTextRow(), 0);
  EXPECT_EQ(screen.row(0).rfind("Form 1: ", 0), 0u) << screen.row(0);
  caller.send("0");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  look();
  EXPECT_EQ(screen.row(0), "Welcome to TALLY KIN! (10/28/91)");
  caller.send("X");
  ASSERT_TRUE(caller.waitFor("Returning to system, Please wait...", 5000));
  EXPECT_EQ(door.waitExit(5000), 0);
}

}  // namespace
