// A burst of callers on one form: 32 nodes choose the same poll at the same
// instant (each searches the answer file for its caller, then stores its
// answers at once), 10 rounds, on a poll with 100,000 answers and on an
// empty one. Each node is its own process; they start together from one
// pipe being closed.
//
// Reported per round: nodes refused (a search or a save that gave up on the
// lock), answers stored (the file's growth, which must be one record per
// node), lock attempts refused along the way, and the wall time from the
// start to the last node's end. For the empty poll the figure to compare is
// 32 x one caller's locked time alone (its search and its save, measured
// the same way with no other node): nodes served one after another as soon
// as the lock is free come within 1.5x of it.
//
// Usage: lock_burst_bench [nodes] [rounds] [records]   (default 32 10 100000)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/lock_file.h"
#include "tests/support/answer_record_bytes.h"

namespace fs = std::filesystem;

namespace {

struct NodeResult {
  int32_t refused = 0;       // operations given up
  uint64_t attempts = 0;     // lock attempts refused
  double lockedMs = 0;       // time spent in the two operations
};

// One node: waits for the start, searches, saves, reports through `out`.
[[noreturn]] void node(int id, int round, int startFd, int out) {
  char go;
  (void)!read(startFd, &go, 1);  // returns at the close
  sessionEnded = 1;  // nobody answers the report's pause
  char name[32];
  std::snprintf(name, sizeof name, "BURST %d-%d", round, id);
  int16_t answers[MAX_KEPT_ANSWERS] = {1, 2, 3};
  NodeResult r;
  double t0 = nowMs();
  if (findAnswers("BIGPOLL", name, answers) == -3) ++r.refused;
  else if (saveAnswers("BIGPOLL", name, answers) == -3) ++r.refused;
  r.lockedMs = nowMs() - t0;
  r.attempts = lockAttemptsRefused;
  (void)!write(out, &r, sizeof r);
  _exit(0);
}

struct Round {
  int refused = 0;
  uint64_t attempts = 0;
  int64_t stored = 0;
  double wallMs = 0;
  double lockedMs = 0;
};

Round runRound(int nodes, int round) {
  int start[2], results[2];
  if (pipe(start) != 0 || pipe(results) != 0) std::exit(1);
  int64_t before = static_cast<int64_t>(fs::file_size("BIGPOLL.LCK"));
  std::vector<pid_t> children;
  for (int i = 0; i < nodes; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      close(results[0]);
      node(i, round, start[0], results[1]);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(results[1]);
  usleep(100 * 1000);  // every node at its read
  double t0 = nowMs();
  close(start[1]);
  Round out;
  NodeResult r;
  while (read(results[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
    out.refused += r.refused;
    out.attempts += r.attempts;
    out.lockedMs += r.lockedMs;
  }
  out.wallMs = nowMs() - t0;
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  close(results[0]);
  out.stored = (static_cast<int64_t>(fs::file_size("BIGPOLL.LCK")) - before) / ANSWER_RECORD_SIZE;
  return out;
}

void makePoll(int64_t records) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * ANSWER_RECORD_SIZE);
  for (int64_t i = 0; i < records; ++i)
    bytes += answerRecordBytes(("CALLER " + std::to_string(i)).c_str(), {2026, 1, 1}, {1, 2});
  FILE* f = std::fopen("BIGPOLL.LCK", "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void burst(const char* what, int nodes, int rounds, int64_t records) {
  makePoll(records);
  // One caller alone, several times: its locked time.
  std::vector<double> alone, aloneInside;
  for (int i = 0; i < 7; ++i) {
    Round r = runRound(1, 1000 + i);
    alone.push_back(r.wallMs);
    aloneInside.push_back(r.lockedMs);
  }
  double one = median(alone);
  makePoll(records);
  std::printf("%s (%lld answers), %d nodes at once; one caller alone: %.2f ms from the start (%.2f ms in its search and save)\n",
              what, static_cast<long long>(records), nodes, one, median(aloneInside));
  std::printf("  round  refused  stored  attempts-refused  total-ms  vs %d x alone\n", nodes);
  int refusedAll = 0;
  bool allStored = true;
  std::vector<double> walls;
  for (int round = 0; round < rounds; ++round) {
    Round r = runRound(nodes, round);
    refusedAll += r.refused;
    allStored = allStored && r.stored == nodes - r.refused;
    walls.push_back(r.wallMs);
    std::printf("  %5d  %7d  %6lld  %16llu  %8.1f  %.2fx\n", round + 1, r.refused, static_cast<long long>(r.stored),
                static_cast<unsigned long long>(r.attempts), r.wallMs, r.wallMs / (nodes * one));
  }
  std::printf("  refused in all: %d; every answer stored: %s; median total %.1f ms = %.2fx of %d x alone, "
              "%.2fx of %d x its search and save\n",
              refusedAll, allStored ? "yes" : "NO", median(walls), median(walls) / (nodes * one), nodes,
              median(walls) / (nodes * median(aloneInside)), nodes);
}

}  // namespace

int main(int argc, char** argv) {
  int nodes = argc > 1 ? std::atoi(argv[1]) : 32;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  int64_t records = argc > 3 ? std::atoll(argv[3]) : 100000;
  fs::path dir = fs::temp_directory_path() / ("lock_burst." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  burst("big poll", nodes, rounds, records);
  burst("empty poll", nodes, rounds, 0);
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
