// The host's idle wait: what poll(2) would report for the same descriptors,
// while the epoll set under it is kept from wait to wait, changed when the
// descriptors change, and never left watching a file the door closed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/host_wait.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Pipe {
  int in = -1, out = -1;  // read end, write end
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      in = fds[0];
      out = fds[1];
    }
  }
  ~Pipe() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }
  void put() { ASSERT_EQ(write(out, "x", 1), 1); }
};

TEST(HostWait, reportsAsPollDoesWaitAfterWait) {
  Pipe keyboard, line;
  HostWait wait;
  pollfd fds[3] = {{keyboard.in, POLLIN, 0}, {-1, POLLIN, 0}, {line.in, POLLIN, 0}};
  EXPECT_EQ(wait.wait(fds, 3, 0), 0);
  line.put();
  EXPECT_EQ(wait.wait(fds, 3, 1000), 1);
  EXPECT_EQ(fds[0].revents, 0);
  EXPECT_EQ(fds[1].revents, 0);  // no descriptor: skipped
  EXPECT_EQ(fds[2].revents, POLLIN);
  keyboard.put();
  EXPECT_EQ(wait.wait(fds, 3, 1000), 2);
  EXPECT_FALSE(wait.usingPoll());

  // Other events asked of the same descriptor: writable at once.
  pollfd out[1] = {{line.out, POLLIN, 0}};
  EXPECT_EQ(wait.wait(out, 1, 0), 0);
  out[0].events = POLLOUT;
  EXPECT_EQ(wait.wait(out, 1, 1000), 1);
  EXPECT_EQ(out[0].revents, POLLOUT);

  // The peer gone: a hang-up, asked for or not.
  Pipe gone;
  close(gone.out);
  gone.out = -1;
  pollfd hup[1] = {{gone.in, POLLIN, 0}};
  EXPECT_EQ(wait.wait(hup, 1, 1000), 1);
  EXPECT_TRUE(hup[0].revents & POLLHUP);
}

// A line's descriptor closed while another descriptor still holds its file
// open (an inherited one beside the door's duplicate), and the number then
// given to a new file: the old file must wake the wait no more, the new one
// must.
TEST(HostWait, closedDescriptorsNumberReusedForAnotherFile) {
  for (bool forget : {true, false}) {
    SCOPED_TRACE(forget ? "forgotten when the line changed" : "dropped from the set, then back");
    Pipe oldLine, newLine;
    int duplicate = dup(oldLine.in);
    HostWait wait;
    pollfd fds[1] = {{oldLine.in, POLLIN, 0}};
    EXPECT_EQ(wait.wait(fds, 1, 0), 0);
    int number = oldLine.in;
    close(oldLine.in);
    if (forget) {
      wait.forget();
    } else {
      pollfd none[1] = {{-1, POLLIN, 0}};
      EXPECT_EQ(wait.wait(none, 1, 0), 0);
    }
    // The lowest free number at or above the old one: the old one itself,
    // unless the wait's own set took it.
    int reused = fcntl(newLine.in, F_DUPFD, number);
    ASSERT_GE(reused, number);
    oldLine.in = reused;  // closed by the destructor: now the new file's
    oldLine.put();        // the old file readable through the duplicate
    fds[0] = {reused, POLLIN, 0};
    EXPECT_EQ(wait.wait(fds, 1, 0), 0);
    newLine.put();
    EXPECT_EQ(wait.wait(fds, 1, 1000), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
    close(duplicate);
  }
}

TEST(HostWait, descriptorsEpollRefusesAreWaitedOnWithPoll) {
  ScratchDir dir(scratchTagForCurrentTest());
  int file = open((dir.path() + "/line").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  Pipe keyboard;
  HostWait wait;
  pollfd fds[2] = {{keyboard.in, POLLIN, 0}, {file, POLLIN, 0}};
  EXPECT_EQ(wait.wait(fds, 2, 1000), 1);  // a regular file is always readable
  EXPECT_EQ(fds[1].revents, POLLIN);
  EXPECT_TRUE(wait.usingPoll());
  EXPECT_EQ(wait.wait(fds, 2, 1000), 1);
  EXPECT_TRUE(wait.usingPoll());

  // Without the file, epoll again.
  keyboard.put();
  EXPECT_EQ(wait.wait(fds, 1, 1000), 1);
  EXPECT_EQ(fds[0].revents, POLLIN);
  EXPECT_FALSE(wait.usingPoll());
  close(file);
}

}  // namespace
