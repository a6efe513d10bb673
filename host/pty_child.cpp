// Running a program on a pseudo-terminal.
#include "host/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The monotonic clock keeps a change of the wall time from stretching or cutting the deadlines
// below.
uint64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The visible text of terminal output: escape sequences and blanks removed.
std::string visible(const std::string& raw, size_t from) {
  // The scan starts afresh at `from` on each call, so an escape sequence split between two reads
  // is seen whole once its rest has come.
  std::string out;
  for (size_t i = from; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\x1b') {
      if (i + 1 < raw.size() && raw[i + 1] == '[') {
        // Parameters are skipped up to the final byte (0x40 to 0x7E), which the loop's own ++i
        // steps over: "\x1b[1;31mHi" gives "Hi".
        i += 2;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E)) ++i;
      } else if (i + 1 < raw.size() && (raw[i + 1] == '(' || raw[i + 1] == ')')) {
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters, so UTF-8 text survives.
    if (c == ' ' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 32) continue;
    out += c;
  }
  return out;
}

std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

PtyChild::~PtyChild() {
  // A status already collected means the pid is reaped and may belong to another process. A failed
  // fork leaves -1, which kill would take as every process it may signal.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyChild::start(const std::vector<std::string>& argv, const std::string& directory,
                     const std::vector<std::string>& environment) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // The child must leave by _exit, never return into the caller's code. Its 126 (no directory)
    // and 127 (no program) reach the parent through waitExit.
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    // putenv keeps the pointer it is given, hence the copy. Coming after setenv, an entry here can
    // replace TERM.
    for (const std::string& e : environment) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is made, and a relative program path is resolved from `directory`, already
    // entered.
    execv(args[0], args.data());
    _exit(127);
  }
  // Non-blocking, so that send gets control back when the terminal's input is full and can read
  // output meanwhile; a blocking write could leave both sides waiting on each other.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyChild::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else
      drain(5);  // the terminal's input is full: let the program read
  }
}

// True only when bytes were added to output_. The waiting methods ignore the result and look at
// output_ and the clock again.
bool PtyChild::readSome(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Blanks are dropped on both sides, so text that the program spaces by moving the cursor still
// matches.
bool PtyChild::waitFor(const std::string& text, int timeoutMs) {
  std::string wanted = withoutBlanks(text);
  uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    std::string seen = visible(output_, searchFrom_);
    size_t at = seen.find(wanted);
    if (at != std::string::npos) {
      // Everything received so far is used up, including what followed the match; waitForRaw goes
      // on right behind its match instead.
      searchFrom_ = output_.size();
      return true;
    }
    uint64_t now = nowMs();
    if (now >= end) return false;
    readSome(static_cast<int>(end - now));
  }
}

bool PtyChild::waitForRaw(const std::string& bytes, int timeoutMs) {
  uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    size_t at = output_.find(bytes, searchFrom_);
    if (at != std::string::npos) {
      searchFrom_ = at + bytes.size();
      return true;
    }
    // A match may straddle what has come and what is still to come.
    if (output_.size() >= bytes.size()) searchFrom_ = std::max(searchFrom_, output_.size() - bytes.size() + 1);
    uint64_t now = nowMs();
    if (now >= end) return false;
    readSome(static_cast<int>(end - now));
  }
}

// The count covers all output since the start, whatever searchFrom_ is, and must be exceeded: with
// 100, the 101st byte ends the wait.
bool PtyChild::waitForBytes(size_t count, int timeoutMs) {
  uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
  while (output_.size() <= count) {
    uint64_t now = nowMs();
    if (now >= end) return false;
    readSome(static_cast<int>(end - now));
  }
  return true;
}

bool PtyChild::readToEnd(int timeoutMs) {
  uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    uint64_t now = nowMs();
    if (now >= end) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return true;  // EIO: the last holder of the terminal is gone
    output_.append(buffer, static_cast<size_t>(n));
  }
}

void PtyChild::drain(int ms) {
  uint64_t end = nowMs() + static_cast<uint64_t>(ms);
  for (uint64_t now = nowMs(); now < end; now = nowMs()) readSome(static_cast<int>(end - now));
}

int PtyChild::waitExit(int timeoutMs) {
  // A child can be reaped only once, so later calls get the stored status.
  if (status_ >= 0) return status_;
  uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Death by a signal is told as a shell does: SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (nowMs() >= end) return -1;
    // Output is taken while waiting, since a program blocked on a full terminal would never reach
    // its exit.
    readSome(10);
  }
}
