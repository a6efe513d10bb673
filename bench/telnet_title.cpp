// A large title over telnet beside the same over a socketpair: the real
// program with a 1 MB ANSI title, as the telnet server on a loopback TCP
// connection (LINE:telnet:N) and on one end of a Unix socketpair (LINE:fd:N),
// the caller reading as fast as it can. For each, over the rounds: the
// median time from the start to the title's prompt, less an empty title's,
// and how many rounds took more than 20 ms longer than the door's own CPU
// time (a stall: the door waiting on the line with nothing to do, as
// Nagle's algorithm holding the last small write back for the caller's
// delayed acknowledgement makes it).
//
// Usage: telnet_title <tallykin> <demo directory> [rounds]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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

#include "bench/ansi_picture.h"
#include "bench/door_run.h"
#include "bench/measure.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t BIG = 1024 * 1024;
const char PROMPT[] = "Press (Enter) to continue:";

// Both ends of a connection: the caller's, and the one the door inherits.
bool connection(bool tcp, int& mine, int& theirs) {
  if (!tcp) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    mine = pair[0];
    theirs = pair[1];
    fcntl(mine, F_SETFD, FD_CLOEXEC);
    return true;
  }
  return loopbackConnection(mine, theirs);
}

struct Run {
  double ms = -1;
  double cpuMs = 0;
};

Run titleRun(const std::string& tallykin, const fs::path& dir, bool tcp) {
  Run run;
  int mine = -1, theirs = -1;
  if (!connection(tcp, mine, theirs)) return run;
  fcntl(mine, F_SETFL, fcntl(mine, F_GETFL) | O_NONBLOCK);
  std::string word = (tcp ? "LINE:telnet:" : "LINE:fd:") + std::to_string(theirs);
  double start = nowMs();
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS", word}, dir.string(), {});
  close(theirs);
  std::string tail;
  static char buffer[1 << 16];
  bool done = false;
  while (!done && nowMs() < start + 60000) {
    pollfd p{mine, POLLIN, 0};
    poll(&p, 1, 10);
    ssize_t n = read(mine, buffer, sizeof buffer);
    if (n <= 0) continue;
    tail.append(buffer, static_cast<size_t>(n));
    done = tail.find(PROMPT) != std::string::npos;
    if (tail.size() > 256) tail.erase(0, tail.size() - 256);
  }
  if (done) {
    run.ms = nowMs() - start;
    run.cpuMs = static_cast<double>(cpuNs(pid)) / 1e6;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(mine);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: telnet_title <tallykin> <demo directory> [rounds]\n");
    return 2;
  }
  std::string tallykin = fs::absolute(argv[1]).string();
  fs::path demo = fs::absolute(argv[2]);
  int rounds = argc > 3 ? std::atoi(argv[3]) : 24;
  fs::path base = fs::temp_directory_path() / ("tallykin-telnet-title-" + std::to_string(getpid()));
  std::string empty, big = ansiPicture(BIG);
  prepareDoorFolder(demo, base / "empty", "COM1:", &empty);
  prepareDoorFolder(demo, base / "big", "COM1:", &big);
  double net[2] = {0, 0};
  for (bool tcp : {false, true}) {
    std::vector<double> emptyMs, bigMs, cpuMs;
    int stalls = 0;
    for (int i = 0; i < rounds; ++i) {
      emptyMs.push_back(titleRun(tallykin, base / "empty", tcp).ms);
      Run r = titleRun(tallykin, base / "big", tcp);
      bigMs.push_back(r.ms);
      cpuMs.push_back(r.cpuMs);
    }
    double floor = median(emptyMs);
    for (int i = 0; i < rounds; ++i)
      if (bigMs[static_cast<size_t>(i)] - floor > cpuMs[static_cast<size_t>(i)] + 20) ++stalls;
    net[tcp] = median(bigMs) - floor;
    std::printf("1 MB title over %s: %.1f ms net to the prompt (median of %d), door CPU %.1f ms, "
                "%d of %d rounds over 20 ms longer than the CPU\n",
                tcp ? "telnet on loopback TCP" : "a socketpair", net[tcp], rounds, median(cpuMs), stalls, rounds);
  }
  std::printf("telnet/socketpair: %.2fx\n", net[0] > 0 ? net[1] / net[0] : 0);
  fs::remove_all(base);
  return 0;
}
