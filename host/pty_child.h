// A program run on a pseudo-terminal of its own, as a sysop's terminal would
// run the door: for the process-level tests and the idle benchmark.
//
// Output is collected as it comes; `waitFor` looks for a text in it with the
// terminal's escape sequences and blanks left out (a full-screen program may
// move the cursor over blanks instead of writing them).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PtyChild {
 public:
  PtyChild() = default;
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Starts argv[0] in `directory` with extra "NAME=value" environment entries,
  // on an 80x25 terminal of type xterm-256color. False when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::string& directory,
             const std::vector<std::string>& environment = {});
  void send(const std::string& bytes);
  // Gives the terminal a new size, as a sysop resizing the window does (the
  // program gets SIGWINCH).
  void resize(int rows, int columns);
  // Collects output for up to `timeoutMs`; true as soon as `text` has appeared
  // after the point of the last successful waitFor.
  bool waitFor(const std::string& text, int timeoutMs);
  // Like waitFor on the raw bytes, escape sequences and all, looking only at
  // what arrived since the last successful wait: for timing large outputs.
  bool waitForRaw(const std::string& bytes, int timeoutMs);
  // Collects output until more than `count` bytes have come in all.
  bool waitForBytes(size_t count, int timeoutMs);
  // Collects output until the program has closed the terminal (it ended).
  bool readToEnd(int timeoutMs);
  void drain(int ms);                        // collect output for a while
  int waitExit(int timeoutMs);               // exit status, -1 on time-out
  pid_t pid() const { return pid_; }
  // The master side, e.g. to read the terminal's modes (tcgetattr).
  int masterFd() const { return master_; }
  const std::string& output() const { return output_; }

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t searchFrom_ = 0;
  int status_ = -1;
};
