// The built program with its caller on a pseudo-terminal given as COM1 and
// the host word CHARSET:UTF8: the caller's side reads the title's box and
// block characters as UTF-8, and keys typed there reach the door.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/pty_child.h"
#include "tests/support/door_fixture.h"

namespace {

namespace fs = std::filesystem;

// The caller's end of a pty pair; the door opens the other end by its name.
class CallerPty {
 public:
  CallerPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name) slave_ = name;
    termios t;
    if (tcgetattr(master_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(master_, TCSANOW, &t);
    }
  }
  ~CallerPty() {
    if (master_ >= 0) close(master_);
  }
  const std::string& slaveName() const { return slave_; }
  void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // Reads until `text` has arrived (true) or the time is up.
  bool waitFor(const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received.find(text) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  std::string received;

 private:
  int master_ = -1;
  std::string slave_;
};

class Utf8Line : public DoorFixture {};

TEST_F(Utf8Line, callerOnAPtyReadsTheTitleInUtf8) {
  fs::copy(fs::path(TALLYKIN_SOURCE_DIR) / "demo", scratch, fs::copy_options::recursive);
  // The demo's DOOR.SYS, made a remote call on COM1.
  std::string doorSys = readFile("DOOR.SYS");
  doorSys.replace(0, doorSys.find("\r\n", doorSys.find("\r\n") + 2), "COM1:\r\n2400");
  writeFile("DOOR.SYS", doorSys);

  CallerPty caller;
  ASSERT_FALSE(caller.slaveName().empty());
  PtyChild door;
  ASSERT_TRUE(door.start({TALLYKIN_BINARY, "DOOR.SYS", "CHARSET:UTF8"}, scratch,
                         {"TALLYKIN_COM1=" + caller.slaveName(), "TALLYKIN_SCREEN_DUMP=" + scratch + "/screen.txt"}));
  // The top of the title's frame, and a row of its blocks inside it.
  ASSERT_TRUE(caller.waitFor("\u2554\u2550\u2550\u2550", 5000)) << caller.received << door.output();
  ASSERT_TRUE(caller.waitFor("\u2551\x1b[1;33m", 5000));
  ASSERT_TRUE(caller.waitFor("\u2588\u2588\u2588", 5000));
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 5000));
  EXPECT_EQ(caller.received.find('\xC9'), std::string::npos);  // no CP437 byte of the frame went out
  caller.send("\r");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000)) << caller.received;
  caller.send("X");
  EXPECT_EQ(door.waitExit(5000), 0);
  // The sysop's copy is the PC's own: the frame is there, converted by the console alone.
  EXPECT_NE(readFile("screen.txt").find("Returning to system"), std::string::npos);
}

}  // namespace
