// What a slow caller costs: the real program sends a 64 KB ANSI title to a
// caller who reads it at 4 KB/s, at 40 KB/s, and as fast as it can, on a pty
// (TALLYKIN_COM1 naming its slave side) and on a loopback TCP connection
// handed over as fd:N (both ends' buffers made small, so that the line
// pushes back as a remote caller's does).
//
// Each figure is the median of its rounds. For each: the door's CPU from its start until the caller has the title's
// prompt, less the same start with an empty picture, beside the fast
// reader's; the door's read and write system calls and its wake-ups (each
// one sleep in poll or epoll) per KB of the title, from /proc/PID/io and
// /proc/PID/status. A door that retried every millisecond while the line
// pushed back showed here as hundreds of calls per KB at 4 KB/s.
//
// Usage: slow_reader <tallykin> <demo directory> [fast rounds] [slow rounds]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ansi_picture.h"
#include "bench/door_run.h"
#include "bench/measure.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t BIG = 64 * 1024;
constexpr int SMALL_BUFFER = 8 * 1024;
const char PROMPT[] = "Press (Enter) to continue:";

// The caller's end and what the door is told to use.
struct CallerLine {
  int mine = -1;
  std::string setting;  // TALLYKIN_COM1
  int theirs = -1;      // a descriptor the door inherits, closed here once it runs
  ~CallerLine() {
    if (mine >= 0) close(mine);
    if (theirs >= 0) close(theirs);
  }
};

bool openPty(CallerLine& line) {
  line.mine = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.mine < 0 || grantpt(line.mine) != 0 || unlockpt(line.mine) != 0) return false;
  line.setting = ptsname(line.mine);
  return true;
}

bool openTcp(CallerLine& line) {
  if (!loopbackConnection(line.mine, line.theirs, SMALL_BUFFER)) return false;
  line.setting = "fd:" + std::to_string(line.theirs);
  return true;
}

struct Run {
  double ms = -1;
  double cpuMs = 0;
  uint64_t reads = 0, writes = 0, wakes = 0;
};

// The door from its start until the caller, reading `bytesPerSecond` (0: as
// fast as it can), has the prompt after the title.
Run titleRun(const std::string& tallykin, const fs::path& dir, bool tcp, double bytesPerSecond) {
  Run run;
  CallerLine line;
  if (!(tcp ? openTcp(line) : openPty(line))) return run;
  fcntl(line.mine, F_SETFL, fcntl(line.mine, F_GETFL) | O_NONBLOCK);
  double start = nowMs();
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS"}, dir.string(), {"TALLYKIN_COM1=" + line.setting});
  if (line.theirs >= 0) {
    close(line.theirs);
    line.theirs = -1;
  }
  std::string got;
  double allowance = 0, last = nowMs();
  char buffer[65536];
  bool done = false;
  while (!done && nowMs() < start + 120000) {
    pollfd p{line.mine, POLLIN, 0};
    poll(&p, 1, bytesPerSecond > 0 ? 25 : 10);
    size_t want = sizeof buffer;
    if (bytesPerSecond > 0) {
      double now = nowMs();
      allowance += (now - last) / 1e3 * bytesPerSecond;
      last = now;
      if (allowance < 1) continue;
      want = std::min(want, static_cast<size_t>(allowance));
    }
    ssize_t n = read(line.mine, buffer, want);
    if (n <= 0) continue;
    allowance -= static_cast<double>(n);
    got.append(buffer, static_cast<size_t>(n));
    // Only the tail can hold the prompt.
    done = got.find(PROMPT, got.size() > static_cast<size_t>(n) + sizeof PROMPT ? got.size() - n - sizeof PROMPT : 0) !=
           std::string::npos;
  }
  if (done) {
    run.ms = nowMs() - start;
    run.cpuMs = static_cast<double>(cpuNs(pid)) / 1e6;
    run.reads = procField(pid, "io", "syscr");
    run.writes = procField(pid, "io", "syscw");
    run.wakes = procField(pid, "status", "voluntary_ctxt_switches");
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return run;
}

Run medianRun(const std::vector<Run>& runs) {
  std::vector<double> ms, cpu, reads, writes, wakes;
  for (const Run& r : runs) {
    ms.push_back(r.ms);
    cpu.push_back(r.cpuMs);
    reads.push_back(static_cast<double>(r.reads));
    writes.push_back(static_cast<double>(r.writes));
    wakes.push_back(static_cast<double>(r.wakes));
  }
  Run m;
  m.ms = median(ms);
  m.cpuMs = median(cpu);
  m.reads = static_cast<uint64_t>(median(reads));
  m.writes = static_cast<uint64_t>(median(writes));
  m.wakes = static_cast<uint64_t>(median(wakes));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_reader <tallykin> <demo directory> [fast rounds] [slow rounds]\n");
    return 2;
  }
  std::string tallykin = fs::absolute(argv[1]).string();
  fs::path demo = fs::absolute(argv[2]);
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  int slowRounds = argc > 4 ? std::atoi(argv[4]) : 3;
  fs::path base = fs::temp_directory_path() / ("tallykin-slow-reader-" + std::to_string(getpid()));
  std::string empty, big = ansiPicture(BIG);
  prepareDoorFolder(demo, base / "empty", "COM1:", &empty);
  prepareDoorFolder(demo, base / "big", "COM1:", &big);
  const double kb = BIG / 1024.0;
  for (bool tcp : {false, true}) {
    const char* kind = tcp ? "TCP socket" : "pty";
    std::vector<Run> emptyRuns, fastRuns;
    for (int i = 0; i < rounds; ++i) {
      emptyRuns.push_back(titleRun(tallykin, base / "empty", tcp, 0));
      fastRuns.push_back(titleRun(tallykin, base / "big", tcp, 0));
    }
    Run floor = medianRun(emptyRuns), fast = medianRun(fastRuns);
    double fastCpu = fast.cpuMs - floor.cpuMs;
    auto report = [&](const char* reader, const Run& r) {
      double cpu = r.cpuMs - floor.cpuMs;
      std::printf("%s, %s: %.0f ms to the prompt, door CPU %.2f ms net (%.2fx the fast reader's), "
                  "per KB %.2f reads, %.2f writes, %.2f wake-ups\n",
                  kind, reader, r.ms, cpu, fastCpu > 0 ? cpu / fastCpu : 0,
                  static_cast<double>(r.reads - floor.reads) / kb, static_cast<double>(r.writes - floor.writes) / kb,
                  static_cast<double>(r.wakes - floor.wakes) / kb);
    };
    std::printf("%s, empty title: door CPU %.2f ms to the prompt (the floor taken off below)\n", kind, floor.cpuMs);
    report("fast reader", fast);
    for (double rate : {40.0, 4.0}) {
      std::vector<Run> runs;
      for (int i = 0; i < slowRounds; ++i) runs.push_back(titleRun(tallykin, base / "big", tcp, rate * 1024));
      std::string reader = "reader at " + std::to_string(static_cast<int>(rate)) + " KB/s";
      report(reader.c_str(), medianRun(runs));
    }
  }
  fs::remove_all(base);
  return 0;
}
