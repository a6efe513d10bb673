// The caller's end of a real line to the door under test (a pty's master
// side or one end of a socket), for the process tests: bytes sent as a
// caller types them, and what arrived read back as the text a terminal shows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/pty_child.h"

inline uint64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Terminal output as text: escape sequences, blanks and controls left out
// (the door may move the cursor over blanks, or change colours mid-line).
inline std::string visible(const std::string& raw, size_t from) {
  std::string out;
  for (size_t i = from; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E)) ++i;
      continue;
    }
    if (static_cast<unsigned char>(raw[i]) > ' ') out += raw[i];
  }
  return out;
}

// The caller's end of the line.
class CallerEnd {
 public:
  explicit CallerEnd(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  // The sysop's console is read meanwhile, or a full pty would stop the door.
  PtyChild* console = nullptr;
  ~CallerEnd() { hangUp(); }
  void hangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void send(const std::string& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Waits until `text` shows in what has arrived since the last match.
  bool waitFor(const std::string& text, int timeoutMs) {
    uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
    std::string wanted = visible(text, 0);
    for (;;) {
      if (visible(received_, from_).find(wanted) != std::string::npos) {
        from_ = received_.size();
        return true;
      }
      if (nowMs() >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
      if (console) console->drain(5);
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);  // EIO while the door has not opened the pty yet
      if (n > 0) received_.append(buffer, static_cast<size_t>(n));
    }
  }
  const std::string& received() const { return received_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string received_;
  size_t from_ = 0;
};

// A pty pair whose master the door does not inherit; `slave` is its path.
inline int openPtyPair(std::string& slave) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);  // the door must not hold the caller's end
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  slave = ptsname(master);
  return master;
}

