// The workload the optimized build is trained on (bench/train-profile.sh):
// an instrumented door runs it, and the counts it leaves tell the compiler
// which way each branch of the door's hot paths usually goes.
//
// What a door spends its CPU on is output a byte at a time: a large ANSI
// title to a caller on a pty (the serial driver, the UART model and the
// local copy beside it), and the same title in local mode on a sysop's
// terminal. The title mixes the kinds of picture a sysop may have, so that
// no one kind sets the branches' way. Around each title the session goes as
// a caller's does (the menu, the information screen, leaving), and every
// door ends by itself, so that its counts are written at its exit.
//
// Usage: profile_workload <tallykin> <demo directory>
// Exit status 0 when every session ended as it should.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ansi_picture.h"
#include "bench/door_run.h"
#include "bench/measure.h"
#include "host/pty_child.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t TITLE_BYTES = 256 * 1024;
constexpr int REMOTE_SESSIONS = 3;
constexpr int WAIT_MS = 30000;  // an instrumented door on a slow machine

// The caller's end of a pty pair whose other end is the door's line.
class CallerLine {
 public:
  bool open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    slave_ = ptsname(master_);
    // Raw, as a BBS hands a caller's line over. The side stays open here
    // too: with no slave open the master reads as hung up, before the door
    // has opened its side.
    slaveFd_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd_ < 0) return false;
    termios t;
    tcgetattr(slaveFd_, &t);
    cfmakeraw(&t);
    tcsetattr(slaveFd_, TCSANOW, &t);
    return true;
  }
  ~CallerLine() {
    if (slaveFd_ >= 0) ::close(slaveFd_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string& slave() const { return slave_; }
  void send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) got_ += "\n(send failed)";
  }
  // True once `text` has come since the last wait that found its text.
  bool waitFor(const std::string& text, int timeoutMs) {
    double end = nowMs() + timeoutMs;
    char buffer[65536];
    for (;;) {
      size_t at = got_.find(text, from_);
      if (at != std::string::npos) {
        from_ = at + text.size();
        return true;
      }
      double left = end - nowMs();
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;  // the door closed its line
      got_.append(buffer, static_cast<size_t>(n));
      // Keep the tail only: a title is large, and the texts looked for are short.
      if (from_ > 4096 && got_.size() > 65536) {
        got_.erase(0, from_);
        from_ = 0;
      }
    }
  }

 private:
  int master_ = -1, slaveFd_ = -1;
  std::string slave_;
  std::string got_;
  size_t from_ = 0;
};

// The door's status once it ended within `ms`; -1 when it did not (then it
// is killed, and its counts are lost).
int waitExit(pid_t pid, int ms) {
  double end = nowMs() + ms;
  int status = 0;
  while (nowMs() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A title of three parts, one of each kind of picture (ansi_picture.h).
std::string title(const fs::path& demo) {
  const size_t part = TITLE_BYTES / 3;
  std::string out = ansiPicture(part) + repeatedPicture(readWholeFile(demo / "tallykin.ans"), part) + textPicture(part);
  out.resize(TITLE_BYTES, ' ');
  return out;
}

// Title, menu, information screen, menu, leave.
template <class Caller>
bool session(Caller& caller) {
  if (!caller.waitFor("Press (Enter) to continue:", WAIT_MS)) return false;
  caller.send("\r");
  if (!caller.waitFor("Your selection:", WAIT_MS)) return false;
  caller.send("I");
  if (!caller.waitFor("Press (Enter) to continue:", WAIT_MS)) return false;
  caller.send("\r");
  if (!caller.waitFor("Your selection:", WAIT_MS)) return false;
  caller.send("X");
  return true;
}

bool remoteSession(const std::string& tallykin, const fs::path& dir) {
  CallerLine line;
  if (!line.open()) return false;
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS"}, dir.string(), {"TALLYKIN_COM1=" + line.slave()});
  bool ok = session(line);
  return waitExit(pid, WAIT_MS) == 0 && ok;
}

bool localSession(const std::string& tallykin, const fs::path& dir) {
  PtyChild door;
  if (!door.start({tallykin, "DOOR.SYS"}, dir.string())) return false;
  bool ok = session(door);
  return door.waitExit(WAIT_MS) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: profile_workload <tallykin> <demo directory>\n");
    return 2;
  }
  std::string tallykin = fs::absolute(argv[1]).string();
  fs::path demo = fs::absolute(argv[2]);
  fs::path base = fs::temp_directory_path() / ("tallykin-profile-" + std::to_string(getpid()));
  std::string picture = title(demo);
  prepareDoorFolder(demo, base / "remote", "COM1:", &picture);
  prepareDoorFolder(demo, base / "local", "COM0:", &picture);
  int failed = 0;
  for (int i = 0; i < REMOTE_SESSIONS; ++i)
    if (!remoteSession(tallykin, base / "remote")) ++failed;
  if (!localSession(tallykin, base / "local")) ++failed;
  fs::remove_all(base);
  if (failed) std::fprintf(stderr, "profile_workload: %d of %d sessions did not end as they should\n", failed,
                           REMOTE_SESSIONS + 1);
  return failed ? 1 : 0;
}
