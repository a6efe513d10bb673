// tallykin-sysop archive: a form's answers moved aside to a dated file that
// results still reads, the form afresh, and nothing lost or doubled while
// nodes answer during the move.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "poll/answer_files.h"
#include "sysop/archive.h"
#include "tests/sysop/sysop_fixture.h"

namespace {

constexpr char FORM[] = "#description:Lunch\r\n#intro\r\nHi.\r\n#question\r\nSoup?\r\n#count:2\r\n#answers\r\n1) Yes\r\n2) No\r\n";
const DayStamp LONG_AGO{2000, 1, 1};

class Archive : public SysopFixture {
 protected:
  // The tool's date is the host's, not the simulated PC's of the fixture.
  std::string todayText() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
  }
};

TEST_F(Archive, movesTheAnswersAsideWhereResultsStillReadThem) {
  writeFile("FORM1.QQQ", FORM);
  writeFile("FORM1.LCK", record("ANN", {2026, 12, 1}, {1}) + record("BOB", {2026, 12, 2}, {2}) +
                             record("CY", {2026, 12, 3}, {1}));
  RunResult r = run({"archive", "form1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = "FORM1.LCK." + todayText();
  EXPECT_EQ(r.out, "FORM1.QQQ: 3 answers moved to " + first + "; the form starts afresh\n");
  EXPECT_FALSE(fileExists("FORM1.LCK"));
  EXPECT_FALSE(fileExists("FORM1.SEM"));

  // A second archive the same day never replaces the first.
  writeFile("FORM1.LCK", record("DAN", {2026, 12, 4}, {2}));
  ASSERT_EQ(run({"archive", "FORM1"}).status, 0);
  EXPECT_EQ(readFile(first).size(), 3u * ANSWER_RECORD_SIZE);
  EXPECT_EQ(readFile(first + ".2").size(), 1u * ANSWER_RECORD_SIZE);

  r = run({"archive", "FORM1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "FORM1.QQQ: no answers to archive\n");

  r = run({"archive", "--list"});
  EXPECT_NE(r.out.find(first + " "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 answers  form FORM1.QQQ"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(first + ".2 "), std::string::npos) << r.out;

  // The form is named by the archive's name, or given.
  r = run({"results", "--answers", first, "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FORM1.QQQ,1,Soup?,1,1) Yes,2,66"), std::string::npos) << r.out;
  r = run({"results", "FORM1", "--answers", first + ".2", "--format", "json"});
  JsonValue doc;
  ASSERT_TRUE(parseJson(r.out, doc)) << r.out;
  EXPECT_EQ(doc["forms"][0]["callers"].number, 1);
  EXPECT_EQ(doc["forms"][0]["answers_file"].text, first + ".2");

  EXPECT_EQ(run({"results", "--answers", "nothing.LCK.2026-01-01"}).status, 1);
  EXPECT_EQ(run({"archive", "NOFORM"}).status, 1);
  EXPECT_EQ(run({"archive"}).status, 2);
}

TEST_F(Archive, archiveNamesRoundTrip) {
  EXPECT_EQ(archivedAnswersName(archiveName("poll.2025.LCK", "2026-12-26", 1)), "poll.2025.LCK");
  EXPECT_EQ(archivedAnswersName(archiveName("FORM1.LCK", "2026-12-26", 12)), "FORM1.LCK");
  for (const char* no : {"FORM1.LCK", "FORM1.LCK.2026-12", "FORM1.LCK.2026-12-26x", ".LCK.2026-12-26",
                         "FORM1.LCK.2026-12-26.", "FORM1.SEM.2026-12-26"})
    EXPECT_EQ(archivedAnswersName(no), "") << no;
}

// Eight nodes edit earlier answers while the sysop archives the form four
// times: every caller's new answer is in exactly one file, no file holds a
// caller twice, and no file holds a record nobody wrote.
TEST_F(Archive, answersGivenDuringArchivingAreKeptExactlyOnce) {
  constexpr int NODES = 8, CALLERS = 60;
  writeFile("FORM1.QQQ", FORM);
  std::string old;
  for (int n = 1; n <= NODES; ++n)
    for (int i = 0; i < CALLERS; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "NODE%d CALLER %d", n, i);
      old += record(name, LONG_AGO, {9, 9, 9});
    }
  writeFile("FORM1.LCK", old);

  std::string command = "for n in $(seq 1 " + std::to_string(NODES) + "); do '" + std::string(NODE_WORKER) + "' $n " +
                        std::to_string(CALLERS) + " FORM1 edit & done; wait";
  pid_t nodes = fork();
  if (nodes == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int k = 0; k < 4; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(run({"archive", "FORM1"}).status, 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(nodes, &status, 0), nodes);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int n = 1; n <= NODES; ++n) ASSERT_EQ(readFile("done." + std::to_string(n)).substr(0, 2), "ok") << n;

  std::map<std::string, int> fresh;  // the answers of today, over every file
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename();
    if (name != "FORM1.LCK" && archivedAnswersName(name) != "FORM1.LCK") continue;
    ++files;
    std::string bytes = readFile(name);
    ASSERT_EQ(bytes.size() % ANSWER_RECORD_SIZE, 0u) << name;
    std::map<std::string, int> inFile;
    for (size_t at = 0; at < bytes.size(); at += ANSWER_RECORD_SIZE) {
      AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at));
      int n = 0, i = 0;
      ASSERT_EQ(std::sscanf(r.userName, "NODE%d CALLER %d", &n, &i), 2) << name << " record " << at / 70;
      EXPECT_EQ(++inFile[r.userName], 1) << name << ": " << r.userName;
      if (r.date == LONG_AGO) {
        EXPECT_EQ(r.answers[0], 9);
        continue;
      }
      ++fresh[r.userName];
      for (int q = 0; q < MAX_KEPT_ANSWERS; ++q) EXPECT_EQ(r.answers[q], (n + i + q) % 9 + 1) << r.userName;
    }
  }
  EXPECT_GE(files, 2);
  EXPECT_EQ(fresh.size(), static_cast<size_t>(NODES * CALLERS));
  for (const auto& [name, count] : fresh) EXPECT_EQ(count, 1) << name;
  EXPECT_FALSE(fileExists("FORM1.SEM"));
}

}  // namespace
