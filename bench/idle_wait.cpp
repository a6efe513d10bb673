// How much CPU the door uses while it waits for a key, and how soon it sees
// one. Runs the real program on a pseudo-terminal over a copy of the demo
// directory, lets it wait at its first prompt, reads its CPU time from
// /proc, then presses Enter and times the first answer on the screen.
//
//   idle_wait <tallykin binary> <demo directory> [seconds]
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "terminal/platform/host/pty_child.h"

namespace fs = std::filesystem;

static double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

static double nowSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <tallykin> <demo directory> [seconds]\n", argv[0]);
    return 2;
  }
  std::string binary = fs::absolute(argv[1]).string();
  double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  fs::path work = fs::temp_directory_path() / ("tallykin-idle-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::copy(argv[2], work, fs::copy_options::recursive);

  PtyChild door;
  if (!door.start({binary, "DOOR.SYS"}, work.string())) return 1;
  if (!door.waitFor("Press (Enter) to continue:", 5000)) {
    std::fprintf(stderr, "the door did not reach its first prompt\n");
    return 1;
  }
  door.drain(300);
  double cpu0 = cpuSeconds(door.pid()), t0 = nowSeconds();
  door.drain(static_cast<int>(seconds * 1000));
  double cpu1 = cpuSeconds(door.pid()), t1 = nowSeconds();
  std::printf("idle at a prompt: %.2f s of CPU in %.1f s = %.3f%% of one core\n", cpu1 - cpu0, t1 - t0,
              100.0 * (cpu1 - cpu0) / (t1 - t0));

  size_t before = door.output().size();
  double sent = nowSeconds();
  door.send("\r");
  while (door.output().size() == before && nowSeconds() - sent < 2.0) door.drain(1);
  std::printf("Enter to first screen change: %.2f ms\n", (nowSeconds() - sent) * 1000.0);

  door.send("\r");
  door.waitExit(3000);
  fs::remove_all(work);
  return 0;
}
