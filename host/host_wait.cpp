// The idle wait on an epoll set kept between waits, poll(2) where epoll
// refuses a descriptor.
#include "host/host_wait.h"

#include <sys/epoll.h>
#include <unistd.h>


// The event bits are poll's, so revents are copied across as they come.
static_assert(EPOLLIN == POLLIN && EPOLLPRI == POLLPRI && EPOLLOUT == POLLOUT && EPOLLERR == POLLERR &&
              EPOLLHUP == POLLHUP);

namespace {

constexpr short ALWAYS_REPORTED = POLLERR | POLLHUP;

}  // namespace

HostWait::~HostWait() { forget(); }

void HostWait::forget() {
  if (epoll_ >= 0) close(epoll_);
  epoll_ = -1;
  registeredCount_ = 0;
  pollFallback_ = false;
  refusedCount_ = 0;
}

bool HostWait::sameDescriptors(const pollfd* fds, int count) const {
  int wanted = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].fd < 0) continue;
    bool known = false;
    for (int j = 0; j < refusedCount_ && !known; ++j) known = refused_[j].fd == fds[i].fd;
    if (!known) return false;
    ++wanted;
  }
  return wanted >= refusedCount_;
}

// Brings the epoll set to the descriptors and events asked for: nothing to do
// while they stay the same, which is every tick of an idle door.
bool HostWait::update(const pollfd* fds, int count) {
  Entry wanted[MAX_DESCRIPTORS];
  int wantedCount = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].fd < 0) continue;
    int j = 0;
    while (j < wantedCount && wanted[j].fd != fds[i].fd) ++j;
    if (j == wantedCount) wanted[wantedCount++] = Entry{fds[i].fd, 0};
    wanted[j].events = static_cast<short>(wanted[j].events | fds[i].events);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (epoll_ < 0) {
      epoll_ = epoll_create1(EPOLL_CLOEXEC);
      if (epoll_ < 0) return false;
      registeredCount_ = 0;
    }
    bool failed = false;
    for (int r = 0; r < registeredCount_ && !failed;) {
      int w = 0;
      while (w < wantedCount && wanted[w].fd != registered_[r].fd) ++w;
      if (w < wantedCount) {
        ++r;
        continue;
      }
      // A descriptor closed under the set fails here; the set is then built
      // anew, which also drops a file still open through a duplicate.
      failed = epoll_ctl(epoll_, EPOLL_CTL_DEL, registered_[r].fd, nullptr) != 0;
      registered_[r] = registered_[--registeredCount_];
    }
    for (int w = 0; w < wantedCount && !failed; ++w) {
      int r = 0;
      while (r < registeredCount_ && registered_[r].fd != wanted[w].fd) ++r;
      if (r < registeredCount_ && registered_[r].events == wanted[w].events) continue;
      epoll_event event{};
      event.events = static_cast<uint32_t>(static_cast<unsigned short>(wanted[w].events));
      event.data.fd = wanted[w].fd;
      failed = epoll_ctl(epoll_, r < registeredCount_ ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, wanted[w].fd, &event) != 0;
      if (failed) break;
      if (r == registeredCount_) ++registeredCount_;
      registered_[r] = wanted[w];
    }
    if (!failed) return true;
    close(epoll_);
    epoll_ = -1;
    registeredCount_ = 0;
  }
  return false;
}

int HostWait::wait(pollfd* fds, int count, int timeoutMs) {
  if (count > MAX_DESCRIPTORS) count = MAX_DESCRIPTORS;
  for (int i = 0; i < count; ++i) fds[i].revents = 0;
  if (pollFallback_ && !sameDescriptors(fds, count)) pollFallback_ = false;
  if (!pollFallback_ && !update(fds, count)) {
    refusedCount_ = 0;
    for (int i = 0; i < count; ++i)
      if (fds[i].fd >= 0) refused_[refusedCount_++] = Entry{fds[i].fd, fds[i].events};
    pollFallback_ = true;
  }
  if (pollFallback_) return poll(fds, static_cast<nfds_t>(count), timeoutMs);

  epoll_event ready[MAX_DESCRIPTORS];
  int n = epoll_wait(epoll_, ready, MAX_DESCRIPTORS, timeoutMs);
  if (n <= 0) return n;
  int entries = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].fd < 0) continue;
    for (int k = 0; k < n; ++k)
      if (ready[k].data.fd == fds[i].fd)
        fds[i].revents = static_cast<short>(ready[k].events & static_cast<uint32_t>(fds[i].events | ALWAYS_REPORTED));
    if (fds[i].revents) ++entries;
  }
  return entries;
}
