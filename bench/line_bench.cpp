// The caller's line on a real pty: the real program with TALLYKIN_COM1
// naming one side of a pty pair and the caller reading the other, beside
// `cat` writing the same bytes to the same kind of pty.
//
//   title   the demo's title picture, and a 64 KB ANSI file as the title
//           (tallykin.ans): from the start of the program until the caller has
//           the first prompt, less the same start with an empty picture;
//           beside cat of the file into a raw pty, until all of it is read;
//           the door's write system calls per KB from /proc/PID/io; then
//           two 64 KB pictures of other kinds, mostly bytes that are drawn
//           (ansi_picture.h), beside the same cat
//   idle    the door at the main menu with the caller on the line: CPU from
//           /proc/PID/schedstat and wake-ups (voluntary context switches)
//           over the given seconds, beside the floor below in the same seconds
//
// The sysop's console is headless here (standard input and output are
// /dev/null): the console has a benchmark of its own.
//
// Usage: line_bench <tallykin> <demo directory> [idle seconds] [raw_echo]
// With raw_echo given, its "tick" mode (one poll per tick and nothing else)
// idles beside the door on a pty of its own: the floor on this machine.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int ROUNDS = 7;
constexpr size_t BIG = 64 * 1024;

struct PtyPair {
  int master = -1;
  std::string slave;
  bool open() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = ptsname(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  ~PtyPair() {
    if (master >= 0) close(master);
  }
};

// Reads the caller's side until `text` arrives (or `bytes` have come).
bool readUntil(int fd, const std::string& text, size_t bytes, std::string& got, int timeoutMs) {
  double end = nowMs() + timeoutMs;
  char buffer[65536];
  while (nowMs() < end) {
    if (!text.empty() && got.find(text) != std::string::npos) return true;
    if (text.empty() && got.size() >= bytes) return true;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

struct DoorRun {
  double ms = -1;
  uint64_t writes = 0;
  double cpuMs = 0;
};

// The door from its start to the title's prompt on the caller's side.
DoorRun doorTitle(const std::string& tallykin, const fs::path& dir) {
  DoorRun run;
  PtyPair pty;
  if (!pty.open()) return run;
  double start = nowMs();
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS"}, dir.string(), {"TALLYKIN_COM1=" + pty.slave});
  std::string got;
  if (readUntil(pty.master, "Press (Enter) to continue:", 0, got, 20000)) {
    run.ms = nowMs() - start;
    run.writes = procField(pid, "io", "syscw");
    run.cpuMs = static_cast<double>(cpuNs(pid)) / 1e6;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return run;
}

double catOnPty(const fs::path& file, size_t bytes) {
  PtyPair pty;
  if (!pty.open()) return -1;
  int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  double start = nowMs();
  pid_t pid = spawnProgram({"/bin/cat", file.string()}, file.parent_path().string(), {}, slave);  // stdin too: cat is given a file
  std::string got;
  bool ok = readUntil(pty.master, "", bytes, got, 20000);
  double ms = nowMs() - start;
  waitpid(pid, nullptr, 0);
  close(slave);
  return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: line_bench <tallykin> <demo directory> [idle seconds]\n");
    return 2;
  }
  std::string tallykin = fs::absolute(argv[1]).string();
  fs::path demo = fs::absolute(argv[2]);
  int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
  fs::path base = fs::temp_directory_path() / ("tallykin-line-bench-" + std::to_string(getpid()));
  std::string empty, big = ansiPicture(BIG);
  size_t demoTitle = fs::file_size(demo / "tallykin.ans");

  prepareDoorFolder(demo, base / "empty", "COM1:", &empty);
  prepareDoorFolder(demo, base / "demo", "COM1:", nullptr);
  prepareDoorFolder(demo, base / "big", "COM1:", &big);
  std::string repeated = repeatedPicture(readWholeFile(demo / "tallykin.ans"), BIG),
              text = textPicture(BIG);
  prepareDoorFolder(demo, base / "repeated", "COM1:", &repeated);
  prepareDoorFolder(demo, base / "text", "COM1:", &text);
  std::vector<double> emptyMs, demoMs, bigMs, catMs, catEmptyMs, emptyCpu, bigCpu, repeatedMs, textMs;
  uint64_t emptyWrites = 0, demoWrites = 0, bigWrites = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    DoorRun e = doorTitle(tallykin, base / "empty"), d = doorTitle(tallykin, base / "demo"),
            b = doorTitle(tallykin, base / "big");
    emptyMs.push_back(e.ms);
    demoMs.push_back(d.ms);
    bigMs.push_back(b.ms);
    emptyCpu.push_back(e.cpuMs);
    bigCpu.push_back(b.cpuMs);
    repeatedMs.push_back(doorTitle(tallykin, base / "repeated").ms);
    textMs.push_back(doorTitle(tallykin, base / "text").ms);
    emptyWrites = e.writes;
    demoWrites = d.writes;
    bigWrites = b.writes;
    catMs.push_back(catOnPty(base / "big" / "tallykin.ans", BIG));
    catEmptyMs.push_back(catOnPty(base / "empty" / "tallykin.ans", 0));
  }
  double door = median(bigMs) - median(emptyMs);
  double cat = median(catMs) - median(catEmptyMs);
  double doorRate = BIG / 1024.0 / (door / 1e3) / 1024.0;
  double catRate = BIG / 1024.0 / (cat / 1e3) / 1024.0;
  std::printf("title, demo picture (%zu bytes): %.2f ms to the prompt (%.2f ms with no picture), "
              "%.1f writes per KB beyond the empty start\n",
              demoTitle, median(demoMs), median(emptyMs),
              static_cast<double>(demoWrites - emptyWrites) / (static_cast<double>(demoTitle) / 1024.0));
  std::printf("title, 64 KB ANSI file: door %.2f ms net = %.1f MB/s; cat on a raw pty %.2f ms net = %.1f MB/s; "
              "door/cat %.0f %%; %.2f writes per KB; the door's CPU %.2f ms net\n",
              door, doorRate, cat, catRate, 100.0 * doorRate / catRate,
              static_cast<double>(bigWrites - emptyWrites) / 64.0, median(bigCpu) - median(emptyCpu));
  double repeatedNet = median(repeatedMs) - median(emptyMs), textNet = median(textMs) - median(emptyMs);
  std::printf("title, 64 KB of other kinds: the demo's picture repeated: door %.2f ms net, door/cat %.0f %%; "
              "text in a colour a line: door %.2f ms net, door/cat %.0f %%\n",
              repeatedNet, 100.0 * cat / repeatedNet, textNet, 100.0 * cat / textNet);

  // Idle at the menu.
  PtyPair pty;
  if (!pty.open()) return 1;
  pid_t pid = spawnProgram({tallykin, "DOOR.SYS"}, (base / "demo").string(), {"TALLYKIN_COM1=" + pty.slave});
  std::string got;
  readUntil(pty.master, "Press (Enter) to continue:", 0, got, 20000);
  if (write(pty.master, "\r", 1) != 1) return 1;
  got.clear();
  readUntil(pty.master, "Your selection:", 0, got, 20000);
  PtyPair floorPty;
  pid_t floor = -1;
  int floorSlave = -1;
  if (argc > 4 && floorPty.open()) {
    floorSlave = ::open(floorPty.slave.c_str(), O_RDWR | O_NOCTTY);
    floor = spawnProgram({fs::absolute(argv[4]).string(), "tick"}, base.string(), {}, floorSlave);
  }
  usleep(500000);
  IdleSample door0 = idleSample(pid), floor0 = floor > 0 ? idleSample(floor) : IdleSample{};
  double t0 = nowMs();
  for (double end = t0 + idleSeconds * 1000.0; nowMs() < end;) {
    char buffer[4096];
    pollfd p{pty.master, POLLIN, 0};
    poll(&p, 1, 200);
    ssize_t n = read(pty.master, buffer, sizeof buffer);
    (void)n;
  }
  double seconds = (nowMs() - t0) / 1e3;
  IdleUse waiting = idleUse(door0, idleSample(pid), seconds);
  std::printf("idle at the menu, caller on the line, %.0f s: %.3f %% of a core, %.1f wake-ups per second, "
              "%.1f us per wake-up\n",
              seconds, waiting.percentOfCore, waiting.wakesPerSecond, waiting.usPerWake);
  if (floor > 0) {
    // Both in the same seconds: the machine's own cost of a wake-up is the
    // floor's. (A door's wake-up also takes the ticks that fell due while it
    // slept, so its cost per wake-up is more than the floor's.)
    IdleUse bare = idleUse(floor0, idleSample(floor), seconds);
    std::printf("a bare poll per tick beside it: %.3f %% of a core, %.1f wake-ups per second, %.1f us per wake-up\n",
                bare.percentOfCore, bare.wakesPerSecond, bare.usPerWake);
    kill(floor, SIGKILL);
    waitpid(floor, nullptr, 0);
    close(floorSlave);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove_all(base);
  return 0;
}
