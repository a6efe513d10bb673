// tallykin-sysop results on a big answer file, beside `cat` of the same file,
// both spawned as processes in the same run so start-up costs count on both
// sides.
//
// Writes a nine-question form and BENCH.LCK with that many 70-byte records in
// a scratch folder, reads the file once to warm the cache, then times, median
// of several rounds, `cat BENCH.LCK > /dev/null` and `tallykin-sysop results
// BENCH --format F > /dev/null` for every format. The target is results in at
// most twice the time of cat.
//
// Usage: sysop_results_bench <tallykin-sysop binary> [records]   (default 100000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "poll/answer_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 11;
constexpr int QUESTIONS = 9;

// Milliseconds for one run of argv with standard output to /dev/null; -1 on failure.
double spawnMs(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  auto start = Clock::now();
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void writeFiles(const fs::path& dir, int records) {
  std::ofstream form(dir / "BENCH.QQQ", std::ios::binary);
  form << "#description:Benchmark\r\n#intro\r\nNine questions.\r\n";
  for (int q = 1; q <= QUESTIONS; ++q)
    form << "#question\r\nQuestion " << q << "?\r\n#count:4\r\n#answers\r\n1) One\r\n2) Two\r\n3) Three\r\n4) Four\r\n";
  std::mt19937 random(20261224);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * ANSWER_RECORD_SIZE);
  for (int i = 0; i < records; ++i) {
    AnswerRecord r{};
    std::snprintf(r.userName, sizeof r.userName, "CALLER %d", i);
    r.date = {2026, static_cast<uint8_t>(1 + i % 28), static_cast<uint8_t>(1 + i % 12)};
    for (int q = 0; q < QUESTIONS; ++q) r.answers[q] = static_cast<int16_t>(1 + random() % 4);
    uint8_t record[ANSWER_RECORD_SIZE];
    encodeAnswerRecord(r, record);
    bytes.append(reinterpret_cast<char*>(record), ANSWER_RECORD_SIZE);
  }
  std::ofstream(dir / "BENCH.LCK", std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <tallykin-sysop binary> [records]\n", argv[0]);
    return 2;
  }
  std::string sysop = fs::absolute(argv[1]).string();
  int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  char pattern[] = "/tmp/tallykin-sysop-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  fs::path dir = pattern;
  writeFiles(dir, records);
  std::string file = (dir / "BENCH.LCK").string();

  std::printf("%d records, %.1f MB; median of %d rounds\n", records,
              static_cast<double>(fs::file_size(file)) / 1e6, ROUNDS);
  std::printf("%-8s %9s %9s %9s  %s\n", "format", "cat ms", "sysop ms", "vs cat", "target: at most 2x");
  spawnMs({"cat", file});  // warm the page cache
  int failed = 0;
  for (const char* format : {"text", "ansi", "csv", "json", "html"}) {
    std::vector<double> cat, results;
    for (int round = 0; round < ROUNDS; ++round) {
      // Side by side: each round times both, so a busy machine slows both.
      cat.push_back(spawnMs({"cat", file}));
      results.push_back(spawnMs({sysop, "-C", dir.string(), "results", "BENCH", "--format", format}));
    }
    double c = median(cat), r = median(results);
    if (c < 0 || r < 0) {
      std::printf("%-8s run failed\n", format);
      failed = 1;
      continue;
    }
    std::printf("%-8s %9.2f %9.2f %8.2fx  %s\n", format, c, r, r / c, r <= 2 * c ? "met" : "MISSED");
  }
  fs::remove_all(dir);
  return failed;
}
