// Memory of the door under a telnet caller who sends commands and does not
// read the answers: the real program on a socket (telnet on the line), its
// peak resident set (VmHWM) beside that of a normal session.
//
//   normal  the caller reads the title, presses Enter, reads the menu and
//           hangs up
//   storm   the caller sends IAC DO ECHO IAC DONT ECHO over and over: first
//           for a few seconds without reading a byte (the door must stop
//           reading rather than pile up its answers), then, reading what
//           comes back, until 200 MB have been sent in all
//
// Usage: telnet_storm_bench <tallykin> <demo directory> [megabytes]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/door_run.h"
#include "bench/measure.h"

namespace fs = std::filesystem;

namespace {

uint64_t peakKb(pid_t pid) { return procField(pid, "status", "VmHWM:"); }

pid_t startDoor(const std::string& tallykin, const fs::path& dir, int& caller) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::exit(1);
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS"}, dir.string(), {"TALLYKIN_COM1=telnet:stdio"}, pair[1]);
  close(pair[1]);
  caller = pair[0];
  fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
  return pid;
}

// Reads what waits for up to `ms`; the bytes read.
size_t drain(int fd, int ms) {
  size_t got = 0;
  char buf[65536];
  double until = nowMs() + ms;
  while (nowMs() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void finish(pid_t pid, int caller) {
  close(caller);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: telnet_storm_bench <tallykin> <demo directory> [megabytes]\n");
    return 2;
  }
  std::string tallykin = fs::absolute(argv[1]).string();
  uint64_t total = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200) * 1000 * 1000;
  fs::path base = fs::temp_directory_path() / ("telnet_storm." + std::to_string(getpid()));
  fs::path dir = base / "door";

  prepareDoorFolder(argv[2], dir, "COM1:", nullptr);
  int caller;
  pid_t pid = startDoor(tallykin, dir, caller);
  drain(caller, 1500);
  (void)!write(caller, "\r", 1);
  drain(caller, 1000);
  uint64_t normal = peakKb(pid);
  (void)!write(caller, "G", 1);  // goodbye, where the menu has it
  drain(caller, 300);
  finish(pid, caller);

  prepareDoorFolder(argv[2], dir, "COM1:", nullptr);
  pid = startDoor(tallykin, dir, caller);
  drain(caller, 1500);
  const unsigned char pattern[6] = {0xFF, 0xFD, 0x01, 0xFF, 0xFE, 0x01};
  std::vector<unsigned char> chunk(60000);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern[i % 6];
  uint64_t sent = 0;
  double until = nowMs() + 5000;
  while (nowMs() < until && sent < total) {
    ssize_t n = write(caller, chunk.data(), chunk.size());
    if (n > 0) sent += static_cast<uint64_t>(n);
    else usleep(1000);
  }
  uint64_t unread = peakKb(pid);
  uint64_t sentUnread = sent;
  char buf[65536];
  double start = nowMs();
  uint64_t answers = 0;
  while (sent < total && nowMs() - start < 120000) {
    pollfd p{caller, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (p.revents & POLLIN) {
      ssize_t n = read(caller, buf, sizeof buf);
      if (n > 0) answers += static_cast<uint64_t>(n);
    }
    if (p.revents & POLLOUT) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), total - sent) / 6 * 6);
      if (want == 0) break;
      ssize_t n = write(caller, chunk.data(), want);
      if (n > 0) sent += static_cast<uint64_t>(n);
    }
    if (p.revents & (POLLHUP | POLLERR)) break;
  }
  double stormMs = nowMs() - start;
  answers += drain(caller, 1000);
  uint64_t storm = peakKb(pid);
  finish(pid, caller);
  fs::remove_all(base);

  std::printf("normal session: peak RSS %llu KB\n", static_cast<unsigned long long>(normal));
  std::printf("storm, not reading for 5 s: %.1f MB accepted, peak RSS %llu KB (%.2fx normal)\n", sentUnread / 1e6,
              static_cast<unsigned long long>(unread), static_cast<double>(unread) / static_cast<double>(normal));
  std::printf("storm, reading the answers: %.1f MB sent in all (%.1f s), %.1f MB of answers, peak RSS %llu KB (%.2fx normal)\n",
              sent / 1e6, stormMs / 1e3, answers / 1e6, static_cast<unsigned long long>(storm),
              static_cast<double>(storm) / static_cast<double>(normal));
  return 0;
}
