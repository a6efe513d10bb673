// How much CPU the door uses while it waits for a key, and how soon it sees
// one. Runs the real program on a pseudo-terminal over a copy of the demo
// directory, lets it wait at its first prompt, reads its CPU time and
// wake-ups from /proc (schedstat: nanoseconds on a core, finer than the
// 10 ms of utime), then presses Enter and times the first answer on the screen.
//
//   idle_wait <tallykin binary> <demo directory> [seconds]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/measure.h"
#include "host/pty_child.h"

namespace fs = std::filesystem;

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
  IdleSample idle0 = idleSample(door.pid());
  double t0 = nowSeconds();
  door.drain(static_cast<int>(seconds * 1000));
  IdleUse use = idleUse(idle0, idleSample(door.pid()), nowSeconds() - t0);
  std::printf("idle at a prompt: %.4f%% of one core over %.1f s, %.1f wake-ups/s, %.1f us per wake-up\n",
              use.percentOfCore, seconds, use.wakesPerSecond, use.usPerWake);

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
