// The built program as today's Linux BBSes run it: a stdio door on a pty
// left in the C library's default modes, the door as the telnet server for
// the real telnet program, a DOOR32.SYS socket with telnet already
// negotiated by the host, and the hosts' hang-up signals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/files.h"
#include "host/pty_child.h"
#include "tests/sessions/caller_end.h"
#include "tests/sessions/quick_poll.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

class BbsHost : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
    fs::remove(fs::path(scratch) / "run-demo.sh");
  }

  // DOOR32.SYS for a remote caller; `type` and `handle` are lines 1 and 2.
  void writeDoor32(int type, int handle) {
    writeFile("door32.sys", std::to_string(type) + "\n" + std::to_string(handle) +
                                "\n38400\nSynchronet 3.20\n7\nJane Doe\njane\n50\n60\n1\n1\n");
  }

  void expectAnswered(const char* name) {
    std::string answers = readFile("quick.LCK");
    ASSERT_EQ(answers.size(), 70u);
    EXPECT_EQ(answers.substr(0, std::string(name).size()), name);
    EXPECT_EQ(answers[30], 3);
    EXPECT_FALSE(fileExists("quick.SEM"));
    EXPECT_FALSE(fileExists("tallykin.lck"));
  }

  // Starts the door on a DOOR32.SYS socket (comm type 2) over a socketpair;
  // the caller's end, or -1.
  int startOnDoor32Socket(PtyChild& door) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    writeDoor32(2, pair[1]);
    const bool started = door.start({TALLYKIN_BINARY, "door32.sys"}, scratch,
                                    {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"});
    close(pair[1]);
    if (started) return pair[0];
    close(pair[0]);
    return -1;
  }
};

// A PtyChild is the caller's terminal itself when the door is a stdio door.
struct PtyCaller {
  PtyChild& pty;
  bool waitFor(const std::string& text, int ms) { return pty.waitFor(text, ms); }
  void send(const std::string& bytes) { pty.send(bytes); }
};

// Synchronet starts a stdio door on a pty in the C library's default modes
// (echo, canonical input, CR to LF, output processing): the door must see
// each key as typed, once, with all eight bits, and leave the modes as found.
TEST_F(BbsHost, stdioDoorOnACookedPty) {
  writeFile("GENERIC.SYS", "x\r\nCOM1:\r\n30\r\n");
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "GENERIC.SYS", "LINE:stdio"}, scratch,
                         {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  termios before{};
  ASSERT_EQ(tcgetattr(door.masterFd(), &before), 0);
  ASSERT_TRUE(door.waitForRaw("name", 8000)) << door.output();
  const size_t mark = door.output().size();
  door.send("Zo\x8E");
  door.drain(300);
  // Raw mode: the keys arrive before Enter and are echoed by the door alone.
  const std::string echoed = door.output().substr(mark);
  EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\x8E'), 1) << echoed;
  EXPECT_EQ(echoed.find("Zo"), echoed.rfind("Zo")) << echoed;
  door.send("\r");
  PtyCaller caller{door};
  answerQuickAndLeave(caller, door);
  expectAnswered("ZO\x8E");  // names are kept in capitals
  // The sysop's screen never went to the caller: the dump has it instead.
  EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(readFile("screen.txt").find("Returning to system"), std::string::npos);
  termios after{};
  ASSERT_EQ(tcgetattr(door.masterFd(), &after), 0);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), before.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_TRUE(after.c_lflag & ECHO);
}

// Every word after the drop file is read, in any order, as the manual page
// shows them together: the line and the charset both take effect (the port
// word is read too), and a mistyped word is named on standard error while the
// door runs on.
TEST_F(BbsHost, everyWordAfterTheDropFileIsRead) {
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS", "CHARST:UTF8", "PORT:3F8:4", "LINE:stdio", "CHARSET:UTF8"},
                         scratch, {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  PtyCaller caller{door};
  answerQuickAndLeave(caller, door);
  expectAnswered("DEMO CALLER");
  EXPECT_NE(door.output().find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos);  // the title's box, in UTF-8
  EXPECT_EQ(door.output().find("\xC9\xCD\xCD"), std::string::npos);
  EXPECT_NE(door.output().find("tallykin: CHARST:UTF8: ignored, not a word the door knows"), std::string::npos);
}

// Mystic on Linux makes the connection standard input and output, and a
// DOOR32.SYS may name it as handle 0 with no LINE: word given: the door's
// own terminal is then the caller's, and the sysop's console must stay off it.
TEST_F(BbsHost, door32HandleZeroIsTheDoorsOwnTerminal) {
  writeDoor32(2, 0);
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "door32.sys"}, scratch, {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  PtyCaller caller{door};
  answerQuickAndLeave(caller, door);
  expectAnswered("jane");
  EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);  // curses starting
  EXPECT_EQ(door.output().find("\xE2\x95"), std::string::npos);      // the console's UTF-8 box lines
  EXPECT_NE(door.output().find("\xC9\xCD\xCD"), std::string::npos);  // the title's own CP437 box
  EXPECT_NE(readFile("screen.txt").find("Returning to system"), std::string::npos);
}

// No BBS at all: a listener hands the door the accepted connection, and the
// real telnet program, which starts in line mode, goes to character mode on
// the door's offers and answers a form one key at a time.
TEST_F(BbsHost, telnetClientAnswersAFormWithTheDoorAsServer) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet program (.ci/run installs it)";
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  PtyChild client;
  ASSERT_TRUE(client.start({"/usr/bin/telnet", "127.0.0.1", std::to_string(ntohs(address.sin_port))}, scratch));
  int connection = accept(listener, nullptr, nullptr);  // inherited by the door: no CLOEXEC
  ASSERT_GE(connection, 0);
  close(listener);
  writeFile("GENERIC.SYS", "x\r\nCOM1:\r\n30\r\n");
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "GENERIC.SYS", "LINE:telnet:" + std::to_string(connection)}, scratch,
                         {"TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  close(connection);
  struct Client {
    PtyChild& pty;
    PtyChild& door;
    bool waitFor(const std::string& text, int ms) {
      for (int waited = 0; waited < ms; waited += 50) {
        door.drain(1);  // the sysop's console, so a full pty never stops the door
        if (pty.waitFor(text, 50)) return true;
      }
      return false;
    }
    void send(const std::string& bytes) { pty.send(bytes); }
  } caller{client, door};
  ASSERT_TRUE(caller.waitFor("name", 8000)) << client.output();
  caller.send("Tel\r");
  answerQuickAndLeave(caller, door);
  expectAnswered("TEL");
  client.waitExit(3000);
}

// True once something listens on 127.0.0.1:`port` (read from the kernel's
// table, so no probing connection is spent on the listener).
bool listeningOn(int port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
  std::string table;
  std::FILE* f = std::fopen("/proc/net/tcp", "r");
  if (!f) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) table.append(buffer, n);
  std::fclose(f);
  return table.find(wanted) != std::string::npos;
}

// The standalone telnet service as the README sets it up: socat forks the
// script per connection, the script makes the drop file and runs the door.
// The port it listens on, or -1.
int startTelnetService(PtyChild& service, const std::string& scratch) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(probe);
    return -1;
  }
  const int port = ntohs(address.sin_port);
  close(probe);
  const std::string script = std::string(TALLYKIN_SOURCE_DIR) + "/scripts/tallykin-telnet";
  if (!service.start({"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                      "EXEC:" + script + " " + scratch + " " + TALLYKIN_BINARY},
                     scratch, {"TMPDIR=" + scratch}))
    return -1;
  for (int waited = 0; !listeningOn(port) && waited < 5000; waited += 20) usleep(20000);
  return listeningOn(port) ? port : -1;
}

// A telnet client on a terminal that does not answer the cursor-position
// request (the pty here is no terminal): plain text, and the name is asked.
TEST_F(BbsHost, standaloneTelnetServiceThroughSocat) {
  if (access("/usr/bin/telnet", X_OK) != 0 || access("/usr/bin/socat", X_OK) != 0)
    GTEST_SKIP() << "no telnet or socat program (.ci/run installs them)";
  PtyChild service;
  const int port = startTelnetService(service, scratch);
  ASSERT_GE(port, 0);
  PtyChild client;
  ASSERT_TRUE(client.start({"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, scratch));
  PtyCaller caller{client};
  ASSERT_TRUE(caller.waitFor("name", 8000)) << client.output();
  caller.send("Sam\r");
  toTheQuickQuestion(caller);
  caller.send("3");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  caller.send("X");
  ASSERT_TRUE(caller.waitFor("Returning to system, Please wait...", 5000));
  client.waitExit(5000);
  for (int waited = 0; fileExists("tallykin.lck") && waited < 3000; waited += 20) usleep(20000);
  expectAnswered("SAM");
  // The connection's drop file goes with it, once the door has ended.
  auto nodeLeft = [&] {
    for (const auto& entry : fs::directory_iterator(scratch))
      if (entry.path().filename().string().rfind("tallykin-node.", 0) == 0) return true;
    return false;
  };
  for (int waited = 0; nodeLeft() && waited < 3000; waited += 20) usleep(20000);
  EXPECT_FALSE(nodeLeft());
  EXPECT_NE(client.output().find("TALLYKIN V1.08"), std::string::npos);  // the plain title
  EXPECT_EQ(client.output().find("\x1b[0;"), std::string::npos);       // and no colour
}

// A telnet client in a terminal that answers the requests, as xterm, PuTTY
// and the BBS terminal programs do: colour and the title picture (in UTF-8
// for a UTF-8 terminal), and still the caller's name.
TEST_F(BbsHost, standaloneTelnetServiceGivesAnAnsiTerminalColour) {
  if (access("/usr/bin/telnet", X_OK) != 0 || access("/usr/bin/socat", X_OK) != 0)
    GTEST_SKIP() << "no telnet or socat program (.ci/run installs them)";
  PtyChild service;
  const int port = startTelnetService(service, scratch);
  ASSERT_GE(port, 0);
  PtyChild client;
  ASSERT_TRUE(client.start({"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, scratch));
  // The terminal's answers, through the telnet client: a UTF-8 terminal
  // moves one column for the two bytes of one UTF-8 character.
  ASSERT_TRUE(client.waitForRaw("\x1b[6n", 8000)) << client.output();
  client.send("\x1b[12;1R");
  ASSERT_TRUE(client.waitForRaw("\xC3\xA9\x1b[6n", 5000)) << client.output();
  client.send("\x1b[12;2R");
  PtyCaller caller{client};
  ASSERT_TRUE(caller.waitFor("name", 5000)) << client.output();
  caller.send("Ann\r");
  // The picture, its box characters in UTF-8.
  ASSERT_TRUE(client.waitForRaw("\x1b[2J\x1b[H\x1b[2J\x1b[1;1H\r\n\x1b[0;1;36;40m \u2554\u2550", 5000));
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 5000));
  caller.send("\r");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  caller.send("X");
  ASSERT_TRUE(caller.waitFor("Returning to system, Please wait...", 5000));
  client.waitExit(5000);
}

// Synchronet's socket doors: DOOR32.SYS comm type 2 names the passthru
// socket, where the host has negotiated telnet and escapes the output. The
// door must send no telnet of its own, so not one 0xFF byte.
TEST_F(BbsHost, door32SocketWithTelnetNegotiatedByTheHost) {
  PtyChild door;
  const int end = startOnDoor32Socket(door);
  ASSERT_GE(end, 0);
  CallerEnd caller(end);
  caller.console = &door;
  // Enter as CR NUL, the way telnet clients end a line: one Enter each.
  answerQuickAndLeave(caller, door, std::string("\r\0", 2));
  expectAnswered("jane");
  EXPECT_EQ(caller.received().find('\xFF'), std::string::npos);
}

// The hosts' hang-up: SIGHUP (Synchronet, ENiGMA) or SIGTERM (Maximus NG,
// which kills the door 250 ms later) in the middle of a form, and at the
// menu after a completed form. The door ends as on a lost line at once
// (not after the carrier's ten samples, and without the modem's hang-up
// sequence), keeps what was completed and leaves no lock file.
TEST_F(BbsHost, hangUpSignalsEndTheSessionAtOnce) {
  for (int sig : {SIGHUP, SIGTERM}) {
    for (bool midForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << (sig == SIGHUP ? "SIGHUP" : "SIGTERM") << (midForm ? " mid-form" : " at the menu"));
      for (const char* f : {"quick.LCK", "screen.txt", "tallykin.dat"}) dosDelete(f);
      PtyChild door;
      const int end = startOnDoor32Socket(door);
      ASSERT_GE(end, 0);
      CallerEnd caller(end);
      caller.console = &door;
      toTheQuickQuestion(caller);
      if (!midForm) {
        caller.send("3");
        ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
      }
      const uint64_t sentAt = nowMs();
      kill(door.pid(), sig);
      const int status = door.waitExit(3000);
      const uint64_t took = nowMs() - sentAt;
      RecordProperty(std::string(sig == SIGHUP ? "sighup" : "sigterm") + (midForm ? "_mid_form" : "_at_menu") + "_exit_ms",
                     std::to_string(took));
      EXPECT_EQ(status, 0);
      // Generous against a loaded machine (the figures go to the test's
      // XML report); what this catches is a door that waits for the
      // carrier's samples or runs the modem's hang-up sequence (seconds).
      EXPECT_LT(took, 1000u);
      EXPECT_NE(readFile("screen.txt").find("CARRIER LOST!!"), std::string::npos);
      EXPECT_EQ(readFile("quick.LCK").size(), midForm ? 0u : 70u);
      EXPECT_FALSE(fileExists("quick.SEM"));
      EXPECT_FALSE(fileExists("tallykin.lck"));
      EXPECT_TRUE(fileExists("tallykin.dat"));
    }
  }
}

}  // namespace
