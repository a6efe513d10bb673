// Eight nodes at once on one directory: every caller's answer record and
// user-day record is stored exactly once, with its own content, and no lock
// file is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "poll/answer_files.h"
#include "poll/door_log.h"
#include "poll/user_day.h"
#include "recfile/recordfile.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr int NODES = 8;
constexpr int CALLERS = 40;

class MultiNode : public DoorFixture {};

TEST_F(MultiNode, eightNodesLoseAndDuplicateNothing) {
  std::string command = "for n in 1 2 3 4 5 6 7 8; do '" + std::string(NODE_WORKER) + "' $n " +
                        std::to_string(CALLERS) + " FORM1 & done; wait";
  // A bare `wait` returns 0 even when a background worker failed, so this proves only that the
  // shell ran; the done.N files show how each worker fared.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int n = 1; n <= NODES; ++n) ASSERT_EQ(readFile("done." + std::to_string(n)).substr(0, 2), "ok") << n;

  std::string answers = readFile("FORM1.LCK");
  // 8 nodes of 40 callers make 320 records. The exact size must hold before the loop, which
  // decodes a whole record at each step.
  ASSERT_EQ(answers.size(), static_cast<size_t>(NODES * CALLERS * ANSWER_RECORD_SIZE));
  std::map<std::string, int> seen;
  for (size_t at = 0; at < answers.size(); at += ANSWER_RECORD_SIZE) {
    AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(answers.data() + at));
    int node = 0, caller = 0;
    ASSERT_EQ(std::sscanf(r.userName, "NODE%d CALLER %d", &node, &caller), 2) << r.userName;
    ++seen[r.userName];
    // The expected answers follow from the name: NODE3 CALLER 8 has (3+8+0)%9+1 = 3 in slot 0,
    // then 4. They run from 1 to 9, so a kept answer never looks like the 0 of an unused slot.
    for (int q = 0; q < MAX_KEPT_ANSWERS; ++q) EXPECT_EQ(r.answers[q], (node + caller + q) % 9 + 1) << r.userName;
    for (int q = MAX_KEPT_ANSWERS; q < ANSWER_SLOTS; ++q) EXPECT_EQ(r.answers[q], 0);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(NODES * CALLERS));
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;

  IndexedRecordFile db("", "tallykin.dat");
  ASSERT_EQ(db.open(), 0);
  uint8_t record[USER_DAY_RECORD_SIZE];
  std::map<std::string, int> credited;
  for (int16_t rc = db.first(record); rc == 0; rc = db.next(record)) {
    UserDayRecord u = decodeUserDay(record);
    ++credited[u.userName];
    EXPECT_EQ(u.credits, 5) << u.userName;
  }
  db.close();
  // The walk stops at any nonzero code, so one cut short by an error shows here as too few names.
  EXPECT_EQ(credited.size(), static_cast<size_t>(NODES * CALLERS));
  for (const auto& [name, count] : credited) EXPECT_EQ(count, 1) << name;

  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_NE(entry.path().extension(), ".SEM") << entry.path();
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

// Sixteen nodes logging at once: every line of the log is whole, one per
// answer, each with its own node.
TEST_F(MultiNode, sixteenNodesLeaveEveryLogLineWhole) {
  constexpr int LOGGING_NODES = 16;
  std::string command = "for n in $(seq 1 " + std::to_string(LOGGING_NODES) + "); do '" + std::string(NODE_WORKER) +
                        "' $n " + std::to_string(CALLERS) + " FORM1 & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The node number is captured twice, from the line's head and from the caller's name, and the
  // 200-character filler must be unbroken, so pieces of two lines run together fail the match or
  // the comparison.
  static const std::regex LINE(R"re(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+) answer form=FORM1 )re"
                               R"re(caller="NODE(\d+) CALLER (\d+)" filler=x{200}$)re");
  std::istringstream logText(readFile(DOOR_LOG_FILE));
  std::map<std::string, int> seen;
  int lines = 0;
  for (std::string line; std::getline(logText, line); ++lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, LINE)) << line;
    EXPECT_EQ(m[1], m[2]) << line;
    ++seen[std::string(m[2]) + "/" + std::string(m[3])];
  }
  EXPECT_EQ(lines, LOGGING_NODES * CALLERS);
  EXPECT_EQ(seen.size(), static_cast<size_t>(LOGGING_NODES * CALLERS));
  EXPECT_EQ(readFile("FORM1.LCK").size(), static_cast<size_t>(LOGGING_NODES * CALLERS * ANSWER_RECORD_SIZE));
}

TEST_F(MultiNode, theSameCallerOnEightNodesAtOnceLeavesOneRecord) {
  std::string command = "for n in 1 2 3 4 5 6 7 8; do '" + std::string(NODE_WORKER) + "' $n " +
                        std::to_string(NODES) + " FORM1 same & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int stored = 0, refused = 0;
  for (int n = 1; n <= NODES; ++n) {
    std::string done = readFile("done." + std::to_string(n));
    // Each comparison adds 0 or 1. A missing or different report counts in neither total, so 1 and
    // 7 together account for all eight workers.
    stored += done == "saved 0\n";
    refused += done == "saved -1\n";
  }
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(refused, NODES - 1);
  std::string answers = readFile("FORM1.LCK");
  ASSERT_EQ(answers.size(), static_cast<size_t>(ANSWER_RECORD_SIZE));
  EXPECT_STREQ(decodeAnswerRecord(reinterpret_cast<const uint8_t*>(answers.data())).userName, "SAME CALLER");
  EXPECT_FALSE(fileExists("FORM1.SEM"));
}

}  // namespace
