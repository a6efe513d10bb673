// The host's idle wait: a few descriptors (the sysop's keyboard, the
// caller's line) and a timeout, asked once per tick while the door waits.
//
// Same contract as poll(2) on the same pollfd array: the result is the number
// of entries with events, 0 on time-out, -1 with errno (EINTR when a signal
// cut the wait short); an entry with fd < 0 is skipped and gets revents 0;
// POLLERR and POLLHUP are reported whether asked for or not.
//
// Underneath is one epoll set kept from wait to wait, because a poll(2)
// registers with every descriptor's wait queues on entry and takes itself
// off again on return, and an idle door does nothing else: the set is
// changed only when the descriptors or the events asked for change. Where
// epoll refuses a descriptor (a regular file, /dev/null) that set of
// descriptors is waited on with poll(2) instead.
//
// Descriptors are known by number, so a caller that closes one of them and
// may see the number come back for another file calls forget() in between
// (the host does when the line in use changes): the set is then built anew,
// and a file still open through a duplicate cannot wake the door any more.
#pragma once

#include <poll.h>

class HostWait {
 public:
  static constexpr int MAX_DESCRIPTORS = 4;

  HostWait() = default;
  ~HostWait();
  HostWait(const HostWait&) = delete;
  HostWait& operator=(const HostWait&) = delete;

  // At most MAX_DESCRIPTORS entries; timeoutMs as poll's (-1 waits on).
  int wait(pollfd* fds, int count, int timeoutMs);
  // Drops the set: the next wait registers its descriptors from scratch.
  void forget();
  // True while the last wait went through poll(2) (for the tests).
  bool usingPoll() const { return pollFallback_; }

 private:
  struct Entry {
    int fd;
    short events;
  };
  bool update(const pollfd* fds, int count);
  bool sameDescriptors(const pollfd* fds, int count) const;

  int epoll_ = -1;
  Entry registered_[MAX_DESCRIPTORS] = {};
  int registeredCount_ = 0;
  // epoll refused these descriptors: poll(2) until the set asked for changes.
  bool pollFallback_ = false;
  Entry refused_[MAX_DESCRIPTORS] = {};
  int refusedCount_ = 0;
};
