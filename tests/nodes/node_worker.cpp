// One node of the multi-node test: saves answers for many callers on one form
// and credits each of them in tallykin.dat, as sessions on a busy node would,
// against the same directory as the other nodes running at the same moment.
//
//   node_worker <node> <callers> <form base> [edit]
// Writes done.<node> holding "ok" when every caller was stored, and logs an
// answer line per caller in the door's log. A lock that stays busy for a
// whole acquire is simply tried again, as the next caller of that node
// would. With "edit", the callers may already have a record of an earlier
// day, and take a few milliseconds to answer between the search and the
// save, as a caller at the questions does.
//
//   node_worker <node> <nodes> <form base> same
// One caller, the same on every node: each node searches, waits until every
// node has searched (the files searched.<n>), then saves, so that all of
// them answer "at once". Writes done.<node> holding "saved <result>".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/door_log.h"
#include "poll/user_day.h"

namespace {

bool writeNote(const std::string& name, const std::string& text) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  return std::fclose(f) == 0;
}

int sameCaller(int node, int nodes, const char* form) {
  sessionEnded = 1;
  int16_t answers[MAX_KEPT_ANSWERS];
  int rc;
  while ((rc = findAnswers(form, "SAME CALLER", answers)) == -3) {
  }
  if (rc != 0) return 3;
  if (!writeNote("searched." + std::to_string(node), "")) return 6;
  for (int waited = 0; waited < 20000; ++waited) {
    int ready = 0;
    for (int n = 1; n <= nodes; ++n) ready += access(("searched." + std::to_string(n)).c_str(), F_OK) == 0;
    if (ready == nodes) break;
    usleep(500);
  }
  for (int q = 0; q < MAX_KEPT_ANSWERS; ++q) answers[q] = static_cast<int16_t>(node % 9 + 1);
  while ((rc = saveAnswers(form, "SAME CALLER", answers)) == -3) {
  }
  return writeNote("done." + std::to_string(node), "saved " + std::to_string(rc) + "\n") ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[4]) == "same") return sameCaller(std::atoi(argv[1]), std::atoi(argv[2]), argv[3]);
  if (argc != 4 && argc != 5) return 2;
  int node = std::atoi(argv[1]);
  int callers = std::atoi(argv[2]);
  const char* form = argv[3];
  bool edit = argc == 5 && std::strcmp(argv[4], "edit") == 0;
  std::snprintf(callerInfo.nodeNumber, sizeof callerInfo.nodeNumber, "%u", static_cast<unsigned>(node) % 100u);
  // No one answers the critical-error pause on a test node: the session flag
  // lets every wait return at once.
  sessionEnded = 1;
  int lockRetries = 0;
  for (int i = 0; i < callers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "NODE%d CALLER %d", node, i);
    int16_t answers[MAX_KEPT_ANSWERS];
    int rc;
    while ((rc = findAnswers(form, name, answers)) == -3) ++lockRetries;
    if (rc != 0 && !(edit && rc == 1)) return 3;
    if (edit) std::this_thread::sleep_for(std::chrono::milliseconds(1 + i % 3));
    for (int q = 0; q < MAX_KEPT_ANSWERS; ++q) answers[q] = static_cast<int16_t>((node + i + q) % 9 + 1);
    while (saveAnswers(form, name, answers) == -3) ++lockRetries;
    // A long line, so that two nodes' lines would show it if they mixed.
    logEvent("answer", "form=" + std::string(form) + " caller=" + logQuoted(name) + " filler=" + std::string(200, 'x'));

    UserDay day;
    while ((rc = day.load(name)) == -3) ++lockRetries;
    if (rc != 1) return 4;
    day.current.credits = static_cast<int16_t>(day.current.credits + 5);
    while ((rc = day.close()) == -3) ++lockRetries;
    if (rc != 0) return 5;
  }
  std::string done = "done." + std::to_string(node);
  FILE* f = std::fopen(done.c_str(), "w");
  if (!f) return 6;
  std::fprintf(f, "ok %d\n", lockRetries);
  std::fclose(f);
  return 0;
}
