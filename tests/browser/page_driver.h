// The C++ side of page_driver.mjs: headless Chromium driven over its
// DevTools pipe by a Node process, one command a line (see the script), and
// the other programs a web caller's path runs through, started in the
// background with their output in a log file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sessions/caller_end.h"

inline std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A program in a process group of its own, standard output and error to
// `log`; the group is ended with the object.
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { stop(); }

  bool start(const std::vector<std::string>& argv, const std::string& directory, const std::string& log,
             const std::vector<std::string>& environment = {}) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int in = open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || chdir(directory.c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    return true;
  }
  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int waited = 0; waited < 2000 && waitpid(pid_, nullptr, WNOHANG) == 0; waited += 10) usleep(10000);
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class PageDriver {
 public:
  PageDriver() = default;
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;
  ~PageDriver() {
    if (pid_ <= 0) return;
    std::string ignored;
    command("quit", ignored, 5000);
    close(to_);
    close(from_);
    for (int waited = 0; waited < 3000 && waitpid(pid_, nullptr, WNOHANG) == 0; waited += 10) usleep(10000);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Starts Node on the driver script; Chromium's own output goes to `log`.
  bool start(const std::string& script, const std::string& log) {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(down[0], 0);
      dup2(up[1], 1);
      if (err >= 0) dup2(err, 2);
      execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
    return true;
  }

  // Sends one command; true on "ok", with what followed it in `value`.
  bool command(const std::string& line, std::string& value, int timeoutMs = 20000) {
    const std::string out = line + "\n";
    if (write(to_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
    const uint64_t end = nowMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        const std::string answer = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        value = answer.size() > 3 ? answer.substr(answer.find(' ') + 1) : "";
        return answer.rfind("ok", 0) == 0;
      }
      const uint64_t now = nowMs();
      if (now >= end) {
        value = "no answer to " + line;
        return false;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        value = "the driver ended";
        return false;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

// One visitor's tab as a caller for the quick-poll walk (quick_poll.h). A
// text has come when it is in what the page's WebSocket received since the
// last match and the terminal's rows show it too: what the visitor sees.
// The rows at each first match are kept, by text.
struct BrowserCaller {
  PageDriver& driver;
  std::string tab;
  std::string received;
  size_t from = 0;
  std::vector<std::pair<std::string, std::string>> screens;

  // The terminal's rows, one per line.
  std::string rows() {
    std::string hex;
    return driver.command("rows " + tab, hex) ? fromHex(hex) : std::string();
  }
  bool waitFor(const std::string& text, int ms) {
    const std::string wanted = visible(text, 0);
    const uint64_t end = nowMs() + static_cast<uint64_t>(ms);
    bool inStream = false;
    for (;;) {
      std::string hex;
      if (!driver.command("received " + tab + " " + std::to_string(received.size()), hex)) return false;
      received += fromHex(hex);
      if (!inStream) inStream = visible(received, from).find(wanted) != std::string::npos;
      if (inStream) {
        const std::string shown = rows();
        if (visible(shown, 0).find(wanted) != std::string::npos) {
          from = received.size();
          bool seen = false;
          for (const auto& screen : screens) seen = seen || screen.first == text;
          if (!seen) screens.emplace_back(text, shown);
          return true;
        }
      }
      if (nowMs() >= end) return false;
      usleep(30000);
    }
  }
  // The rows when `text` first came.
  std::string screenAt(const std::string& text) const {
    for (const auto& screen : screens)
      if (screen.first == text) return screen.second;
    return "";
  }
  void send(const std::string& bytes) {
    std::string ignored;
    EXPECT_TRUE(driver.command("keys " + tab + " " + toHex(bytes), ignored)) << ignored;
  }
};
