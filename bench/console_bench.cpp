// The sysop's console on a real terminal: the real program on a
// pseudo-terminal, beside simple programs on the same kind of terminal.
//
//   draw   a 200 KB ANSI picture as the title (tallykin.ans), from the start
//          of the program to its first prompt, less the same start with the
//          demo's small picture; beside `cat` of the picture on a terminal,
//          until cat has ended and all its output is read
//   key    one key to the screen at the name prompt (GENERIC.SYS): from the
//          key sent to the first byte of the echo, beside raw_echo (raw mode,
//          one write per read); writes per key from /proc/PID/io
//   idle   at the main menu: CPU from /proc/PID/schedstat (nanoseconds on a
//          core) and wake-ups (voluntary context switches) over the given
//          seconds; then, when strace is there, the system calls of a few
//          seconds of the same idling, per wake-up
//
// Usage: console_bench <tallykin> <demo directory> <raw_echo> [idle seconds]
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "host/pty_child.h"

namespace fs = std::filesystem;

namespace {

constexpr int DRAW_ROUNDS = 7;
constexpr int KEY_PAIRS = 20;  // a letter and its erase, 40 keys

// A picture of the usual kind: colour changes, CP437 blocks and shades,
// cursor moves and the odd clear screen.
std::string bigPicture(size_t bytes) {
  std::string out;
  unsigned seed = 1;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (out.size() < bytes) {
    if (next() % 40 == 0) out += "\x1b[2J\x1b[H";
    for (int row = 0; row < 22 && out.size() < bytes; ++row) {
      out += "\x1b[" + std::to_string(row + 1) + ";1H";
      for (int column = 0; column < 79;) {
        int run = 1 + static_cast<int>(next() % 8);
        out += "\x1b[" + std::to_string(next() % 2) + ";" + std::to_string(30 + next() % 8) + ";" +
               std::to_string(40 + next() % 8) + "m";
        static const unsigned char shades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 'o', '*'};
        for (int i = 0; i < run && column < 79; ++i, ++column) out += static_cast<char>(shades[next() % 8]);
      }
      out += "\r\n";
    }
  }
  out += "\x1b[0m";
  return out;
}

fs::path copyDemo(const std::string& demo, const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tallykin-console-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(demo, dir, fs::copy_options::recursive);
  return dir;
}

// Program start to the first prompt after the title.
double doorToFirstPrompt(const std::string& binary, const fs::path& dir) {
  PtyChild door;
  double start = nowMs();
  if (!door.start({binary, "DOOR.SYS"}, dir.string())) return -1;
  if (!door.waitForRaw("Press", 10000)) return -1;
  double ms = nowMs() - start;
  door.send("\r");
  door.send("X");
  door.waitExit(3000);
  return ms;
}

double catOnPty(const fs::path& file) {
  PtyChild cat;
  double start = nowMs();
  if (!cat.start({"/bin/cat", file.string()}, file.parent_path().string())) return -1;
  if (!cat.readToEnd(10000)) return -1;
  double ms = nowMs() - start;
  cat.waitExit(1000);
  return ms;
}

void draw(const std::string& binary, const std::string& demo) {
  fs::path small = copyDemo(demo, "small");
  fs::path big = copyDemo(demo, "big");
  std::string picture = bigPicture(200 * 1024);
  std::ofstream(big / "tallykin.ans", std::ios::binary) << picture;
  std::vector<double> smallMs, bigMs, catMs;
  for (int i = 0; i < DRAW_ROUNDS; ++i) {
    smallMs.push_back(doorToFirstPrompt(binary, small));
    bigMs.push_back(doorToFirstPrompt(binary, big));
    catMs.push_back(catOnPty(big / "tallykin.ans"));
  }
  double net = median(bigMs) - median(smallMs);
  double cat = median(catMs);
  std::printf("draw: %zu-byte picture: door %.2f ms to its prompt (%.2f ms with the demo's picture), "
              "net %.2f ms = %.0f ns/byte; cat on a pty %.2f ms = %.0f ns/byte; door/cat %.2fx\n",
              picture.size(), median(bigMs), median(smallMs), net, net * 1e6 / static_cast<double>(picture.size()),
              cat, cat * 1e6 / static_cast<double>(picture.size()), net / cat);
  fs::remove_all(small);
  fs::remove_all(big);
}

struct KeyFigures {
  double medianMs = -1;
  double writesPerKey = -1;
};

// One key to `child`, timed to the first byte of its answer; -1 for none.
double timeKey(PtyChild& child, const char* key) {
  child.drain(20);  // whatever the last key still brings, and a sleeping program
  size_t before = child.output().size();
  double sent = nowMs();
  child.send(key);
  if (!child.waitForBytes(before, 2000)) return -1;
  return nowMs() - sent;
}

// Keys to the door and to the echo program in turn, so that both meet the
// machine in the same state (a shared machine drifts over a second).
void typeKeys(PtyChild& door, PtyChild& echo, int pairs, KeyFigures& d, KeyFigures& e) {
  std::vector<double> doorMs, echoMs;
  uint64_t doorWrites0 = procField(door.pid(), "io", "syscw"), echoWrites0 = procField(echo.pid(), "io", "syscw");
  for (int i = 0; i < pairs; ++i) {
    for (const char* key : {"a", "\x08"}) {
      double a = timeKey(door, key), b = timeKey(echo, key);
      if (a < 0 || b < 0) return;
      doorMs.push_back(a);
      echoMs.push_back(b);
    }
  }
  door.drain(20);
  echo.drain(20);
  d = {median(doorMs), static_cast<double>(procField(door.pid(), "io", "syscw") - doorWrites0) / (2.0 * pairs)};
  e = {median(echoMs), static_cast<double>(procField(echo.pid(), "io", "syscw") - echoWrites0) / (2.0 * pairs)};
}

// Counts system calls of a running process for `seconds` with strace -c.
std::map<std::string, uint64_t> straceCounts(pid_t pid, double seconds, const fs::path& out) {
  std::map<std::string, uint64_t> calls;
  if (system("command -v strace >/dev/null 2>&1") != 0) return calls;
  std::string cmd = "timeout -s INT " + std::to_string(seconds) + " strace -c -q -o " + out.string() + " -p " +
                    std::to_string(pid) + " 2>/dev/null";
  if (system(cmd.c_str()) < 0) return calls;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string w;
    while (fields >> w) f.push_back(w);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (f.size() >= 5 && std::isdigit(static_cast<unsigned char>(f[0][0]))) {
      uint64_t n = std::strtoull(f[3].c_str(), nullptr, 10);
      calls[f.back()] = n;
    }
  }
  return calls;
}

void key(const std::string& binary, const std::string& demo, const std::string& rawEcho) {
  fs::path dir = copyDemo(demo, "key");
  std::ofstream(dir / "GENERIC.SYS", std::ios::binary) << "x\r\nCOM0:\r\n30\r\n";
  PtyChild door;
  if (!door.start({binary, "GENERIC.SYS"}, dir.string()) || !door.waitFor("(MAX 25) ->", 5000)) {
    std::printf("key: the door did not reach its name prompt\n");
    return;
  }
  door.drain(300);
  PtyChild echo;
  KeyFigures d, e;
  if (echo.start({rawEcho}, dir.string()) && echo.waitForRaw("ready>", 3000)) typeKeys(door, echo, KEY_PAIRS, d, e);
  std::printf("key: door median %.3f ms, %.1f writes per key; raw echo %.3f ms, %.1f writes per key; door/echo %.2fx\n",
              d.medianMs, d.writesPerKey, e.medianMs, e.writesPerKey, d.medianMs / e.medianMs);
  echo.send("\x04");
  echo.waitExit(1000);
  door.send("\x03");
  door.waitExit(3000);
  fs::remove_all(dir);
}

void idle(const std::string& binary, const std::string& demo, const std::string& rawEcho, double seconds) {
  fs::path dir = copyDemo(demo, "idle");
  PtyChild door;
  if (!door.start({binary, "DOOR.SYS"}, dir.string()) || !door.waitFor("Press (Enter) to continue:", 5000)) {
    std::printf("idle: the door did not start\n");
    return;
  }
  door.send("\r");
  if (!door.waitFor("Your selection:", 5000)) {
    std::printf("idle: the door did not reach its menu\n");
    return;
  }
  // The floor, side by side: a program that only polls once per tick.
  PtyChild floor;
  bool haveFloor = floor.start({rawEcho, "tick"}, dir.string()) && floor.waitForRaw("ready>", 3000);
  door.drain(500);
  pid_t pid = door.pid();
  IdleSample door0 = idleSample(pid), floor0 = haveFloor ? idleSample(floor.pid()) : IdleSample{};
  double t0 = nowMs();
  door.drain(static_cast<int>(seconds * 1000));
  IdleSample door1 = idleSample(pid), floor1 = haveFloor ? idleSample(floor.pid()) : IdleSample{};
  double wall = (nowMs() - t0) / 1000.0;
  double wakes = static_cast<double>(door1.wakes - door0.wakes);
  IdleUse use = idleUse(door0, door1, wall), bare = idleUse(floor0, floor1, wall);
  std::printf("idle: %.1f s at the menu: %.4f%% of one core (%.2f ms on a core), %.1f wake-ups/s, "
              "%.1f us per wake-up\n",
              wall, use.percentOfCore, static_cast<double>(door1.cpuNs - door0.cpuNs) / 1e6, use.wakesPerSecond,
              use.usPerWake);
  // The door's wake-up also takes the ticks that fell due while it slept, so
  // it costs more than the floor's.
  if (haveFloor)
    std::printf("idle: a bare poll per tick beside it: %.4f%%, %.1f wake-ups/s, %.1f us per wake-up\n",
                bare.percentOfCore, bare.wakesPerSecond, bare.usPerWake);
  if (haveFloor) {
    floor.send("\x04");
    floor.waitExit(1000);
  }

  // Tracing stops the program at every call, which counts as a context
  // switch: the calls are divided by the wake-ups measured untraced above.
  constexpr double TRACED_SECONDS = 5;
  auto calls = straceCounts(pid, TRACED_SECONDS, dir / "strace.txt");
  if (!calls.empty() && wakes > 0) {
    double wakesTraced = wakes / wall * TRACED_SECONDS;
    std::printf("idle: system calls per wake-up (%.0f s traced):", TRACED_SECONDS);
    for (const auto& [name, n] : calls)
      if (name != "total") std::printf(" %s %.2f", name.c_str(), static_cast<double>(n) / wakesTraced);
    std::printf("\n");
  }
  door.send("X");
  door.waitExit(3000);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <tallykin> <demo directory> <raw_echo> [idle seconds]\n", argv[0]);
    return 2;
  }
  std::string binary = fs::absolute(argv[1]).string();
  std::string demo = fs::absolute(argv[2]).string();
  std::string rawEcho = fs::absolute(argv[3]).string();
  double seconds = argc > 4 ? std::atof(argv[4]) : 60.0;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  draw(binary, demo);
  key(binary, demo, rawEcho);
  idle(binary, demo, rawEcho, seconds);
  return 0;
}
