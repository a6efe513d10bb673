// Checks what node_worker runs left in a door folder: every caller's answer
// record and user-day row stored exactly once, with its own content, and no
// lock file left behind. Used by the shared-folder run, where the nodes work
// through different mounts of one network volume and a stale cache shows up
// as a row or an answer that some node wrote and none can find.
//
//   node_check <nodes> <callers> <form base>
// Prints one line of counts ("answers 400/400 rows 400/400 ...") and one
// line per fault; exit 0 when nothing was lost, doubled or changed.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "pc/files.h"
#include "pc/replace_file.h"
#include "poll/answer_files.h"
#include "poll/user_day.h"
#include "recfile/recordfile.h"

namespace {

int faults = 0;

void fault(const std::string& what) {
  if (++faults <= 20) std::printf("fault: %s\n", what.c_str());
}

bool expectedCaller(const char* name, int nodes, int callers, int& node, int& caller) {
  return std::sscanf(name, "NODE%d CALLER %d", &node, &caller) == 2 && node >= 1 && node <= nodes &&
         caller >= 0 && caller < callers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: node_check NODES CALLERS FORM\n");
    return 2;
  }
  const int nodes = std::atoi(argv[1]);
  const int callers = std::atoi(argv[2]);
  const int expected = nodes * callers;
  FormFiles files(argv[3]);

  std::string answers;
  if (!readWholeFile(files.answers, answers)) fault(std::string("cannot read ") + files.answers);
  if (answers.size() % ANSWER_RECORD_SIZE != 0) fault("answer file has a torn piece");
  std::map<std::string, int> answered;
  for (size_t at = 0; at + ANSWER_RECORD_SIZE <= answers.size(); at += ANSWER_RECORD_SIZE) {
    AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(answers.data() + at));
    int node = 0, caller = 0;
    if (!expectedCaller(r.userName, nodes, callers, node, caller)) {
      fault("answer record " + std::to_string(at / ANSWER_RECORD_SIZE) + " names no caller");
      continue;
    }
    ++answered[r.userName];
    for (int q = 0; q < MAX_KEPT_ANSWERS; ++q)
      if (r.answers[q] != (node + caller + q) % 9 + 1) {
        fault(std::string("answers of ") + r.userName + " changed");
        break;
      }
  }

  std::map<std::string, int> rows;
  IndexedRecordFile db("", "tallykin.dat");
  if (db.open() != 0) {
    fault("tallykin.dat cannot be opened");
  } else {
    uint8_t record[USER_DAY_RECORD_SIZE];
    // Bounded: a damaged index must not keep the check walking.
    long walked = 0;
    for (int16_t rc = db.first(record); rc == 0 && walked <= expected; rc = db.next(record), ++walked) {
      UserDayRecord u = decodeUserDay(record);
      int node = 0, caller = 0;
      if (!expectedCaller(u.userName, nodes, callers, node, caller)) {
        fault("user-day row names no caller");
        continue;
      }
      ++rows[u.userName];
      if (u.credits != 5) fault(std::string("credits of ") + u.userName + " are " + std::to_string(u.credits));
    }
    if (walked > expected) fault("tallykin.dat holds more rows than callers (a looping index?)");
    db.close();
  }

  int answersLost = 0, rowsLost = 0, doubled = 0;
  for (int n = 1; n <= nodes; ++n) {
    for (int c = 0; c < callers; ++c) {
      char name[40];
      std::snprintf(name, sizeof name, "NODE%d CALLER %d", n, c);
      auto a = answered.find(name);
      if (a == answered.end()) {
        ++answersLost;
        fault(std::string("answer of ") + name + " lost");
      } else if (a->second > 1) {
        ++doubled;
        fault(std::string("answer of ") + name + " stored " + std::to_string(a->second) + " times");
      }
      auto r = rows.find(name);
      if (r == rows.end()) {
        ++rowsLost;
        fault(std::string("user-day row of ") + name + " lost");
      } else if (r->second > 1) {
        ++doubled;
        fault(std::string("user-day row of ") + name + " stored " + std::to_string(r->second) + " times");
      }
    }
  }
  bool lockLeft = dosFileExists(files.lock) || dosFileExists("tallykin.lck");
  if (lockLeft) fault("a lock file was left behind");

  std::printf("answers %zu/%d rows %zu/%d lost-answers %d lost-rows %d doubled %d\n", answered.size(), expected,
              rows.size(), expected, answersLost, rowsLost, doubled);
  return faults == 0 ? 0 : 1;
}
