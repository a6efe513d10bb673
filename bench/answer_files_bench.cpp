// Answer files at size: the results screen and a new caller's search of a
// form with many answer records, beside `cat` of the same file in the same run.
//
// For each size the benchmark writes `BENCH.LCK` with that many 70-byte
// records (a torn piece of 33 bytes at the end, as a killed node leaves it)
// and a nine-question form, then times, median of several rounds:
//   cat          `cat BENCH.LCK > /dev/null`, spawned and waited for
//   tally        tallyAnswers: the lock, one pass over the file, the release
//   results      showResults: the tally and every question's screen
//   find         findAnswers for a caller who is not in the file (the
//                longest search, and the one a new caller makes)
// and reports the file seam's system calls per 1,000 records. The results
// screen runs on the simulated PC (its screens drawn into the grid), so the
// figure is the door's own work, not a terminal's.
//
// Usage: answer_files_bench [records...]   (default: 1000 10000 100000)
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
#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/results.h"
#include "poll/settings.h"
#include "pc/files.h"
#include "sim/sim_pc.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 9;
constexpr int QUESTIONS = 9;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void writeAnswerFile(const char* path, int records) {
  std::mt19937 random(20261223);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * ANSWER_RECORD_SIZE + 33);
  for (int i = 0; i < records; ++i) {
    AnswerRecord r{};
    std::snprintf(r.userName, sizeof r.userName, "CALLER %d", i);
    r.date = DayStamp{2026, 1, 1};
    for (int q = 0; q < QUESTIONS; ++q) r.answers[q] = static_cast<int16_t>(1 + random() % 4);
    uint8_t out[ANSWER_RECORD_SIZE];
    encodeAnswerRecord(r, out);
    bytes.append(reinterpret_cast<char*>(out), ANSWER_RECORD_SIZE);
  }
  bytes.append(33, 'x');
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeForm(const char* path) {
  std::ofstream form(path, std::ios::binary);
  form << "#description\r\nBenchmark\r\n";
  for (int q = 1; q <= QUESTIONS; ++q)
    form << "#question\r\nQuestion " << q << "?\r\n#count:4\r\n#answers\r\n1) One\r\n2) Two\r\n3) Three\r\n4) Four\r\n";
}

double catMs(const char* path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char cat[] = "cat";
  char* argv[] = {cat, const_cast<char*>(path), nullptr};
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  double ms = msSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

struct Measured {
  double ms;
  double callsPerThousand;
};

template <typename Work>
Measured measure(int records, Work work) {
  std::vector<double> times;
  uint64_t calls = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    uint64_t before = DosFile::systemCalls;
    auto start = Clock::now();
    work();
    times.push_back(msSince(start));
    calls = DosFile::systemCalls - before;
  }
  return Measured{median(times), 1000.0 * static_cast<double>(calls) / records};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  fs::path work = fs::temp_directory_path() / ("tallykin-answers-" + std::to_string(getpid()));
  fs::create_directories(work);
  fs::current_path(work);

  SimPc pc;
  callerTerminal.localMode = true;
  callerTerminal.displayOn = true;
  resetSettings();
  writeForm("BENCH.QQQ");

  std::printf("%9s %9s %9s %9s %9s %9s  %s\n", "records", "cat ms", "tally ms", "results", "find ms",
              "vs cat", "file calls per 1,000 records (tally / find)");
  for (int records : sizes) {
    writeAnswerFile("BENCH.LCK", records);
    std::vector<double> cats;
    for (int round = 0; round < ROUNDS; ++round) cats.push_back(catMs("BENCH.LCK"));
    double cat = median(cats);

    Measured tally = measure(records, [] { tallyAnswers("BENCH", tallies); });
    Measured results = measure(records, [&pc] {
      for (int q = 0; q < QUESTIONS + 1; ++q) pc.typeKeys("\r");
      showResults("BENCH.QQQ");
    });
    Measured find = measure(records, [] {
      int16_t answers[MAX_KEPT_ANSWERS];
      findAnswers("BENCH", "NOT IN THE FILE", answers);
    });
    double worst = std::max(results.ms, find.ms);
    std::printf("%9d %9.2f %9.2f %9.2f %9.2f %8.1fx  %.1f / %.1f\n", records, cat, tally.ms, results.ms, find.ms,
                worst / cat, tally.callsPerThousand, find.callsPerThousand);
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
