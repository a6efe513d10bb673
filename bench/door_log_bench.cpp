// The door's log: what one line costs a session, in a scratch folder on the
// file system the benchmark runs on, and with a log that cannot be written
// (/dev/full, the disk-full case), which must cost no more. Each line is an
// open, one appending write and a close.
//
// Reported: the median of rounds of 2,000 lines, in microseconds per line,
// beside one bare write(2) of the same line to an already open file.
//
// Usage: door_log_bench [rounds]   (default 9)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "poll/door_log.h"
#include "pc/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int LINES = 2000;

double perLine(const std::string& path, int rounds) {
  std::vector<double> us;
  const std::string line =
      "2026-12-26 08:31:02 node 1 answer form=survey.qqq kind=first earns=yes filler=" + std::string(40, 'x') + "\n";
  for (int r = 0; r < rounds; ++r) {
    double start = nowMs();
    for (int i = 0; i < LINES; ++i) dosAppend(path.c_str(), line.data(), static_cast<uint32_t>(line.size()));
    us.push_back((nowMs() - start) * 1000 / LINES);
  }
  return median(us);
}

double bareWrite(const std::string& path, int rounds) {
  std::vector<double> us;
  const std::string line(120, 'x');
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  for (int r = 0; r < rounds; ++r) {
    double start = nowMs();
    for (int i = 0; i < LINES; ++i)
      if (write(fd, line.data(), line.size()) < 0) break;
    us.push_back((nowMs() - start) * 1000 / LINES);
  }
  close(fd);
  return median(us);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  fs::path dir = fs::temp_directory_path() / ("tallykin-log-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string log = (dir / DOOR_LOG_FILE).string();
  std::printf("a log line (open, append, close): %.1f us\n", perLine(log, rounds));
  std::printf("a log line to /dev/full (fails):  %.1f us\n", perLine("/dev/full", rounds));
  std::printf("a bare write to an open file:     %.1f us\n", bareWrite((dir / "bare").string(), rounds));
  fs::remove_all(dir);
  return 0;
}
