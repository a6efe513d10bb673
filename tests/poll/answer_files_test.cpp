// Answer files and node locks: once a day, editing on a later day, torn
// pieces, files that must not be emptied, the tally, and locks held elsewhere.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace std::string_literals;

#include "door/caller_info.h"
#include "poll/answer_files.h"
#include "poll/lock_file.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "pc/process.h"
#include "tests/support/answer_record_bytes.h"
#include "tests/support/door_fixture.h"

namespace {

class AnswerFiles : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    localCaller(false);
    sessionEnded = 0;
  }
  int16_t answers[MAX_KEPT_ANSWERS] = {};
  void answer(std::initializer_list<int16_t> values) {
    int i = 0;
    for (int16_t& a : answers) a = 0;
    for (int16_t v : values) answers[i++] = v;
  }
  std::string recordBytes(const char* name, DayStamp date, std::initializer_list<int16_t> values) {
    return answerRecordBytes(name, date, values);
  }
};

TEST_F(AnswerFiles, firstAnswerCreatesTheFileAndAppendsOneRecord) {
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), 0);
  EXPECT_TRUE(fileExists("FORM1.LCK"));
  EXPECT_EQ(readFile("FORM1.LCK").size(), 0u);
  answer({3, 1, 2});
  EXPECT_EQ(saveAnswers("FORM1", "JANE DOE", answers), 0);
  std::string bytes = readFile("FORM1.LCK");
  ASSERT_EQ(bytes.size(), 70u);
  EXPECT_EQ(bytes.substr(0, 9), "JANE DOE\0"s);
  EXPECT_EQ(static_cast<uint8_t>(bytes[26]), 2026 & 0xFF);  // year low byte, then high, day, month
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 22);
  EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 12);
  EXPECT_EQ(bytes[30], 3);
  EXPECT_EQ(bytes[34], 2);
  EXPECT_EQ(bytes.substr(48), std::string(22, '\0'));
  EXPECT_FALSE(fileExists("FORM1.SEM"));
}

TEST_F(AnswerFiles, sameDayIsRefusedAndALaterDayEditsInPlace) {
  writeFile("FORM1.LCK", recordBytes("OTHER", {2026, 1, 1}, {1}) + recordBytes("JANE DOE", {2026, 22, 12}, {4, 5}));
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), -1);
  EXPECT_EQ(answers[0], 0);  // not loaded

  writeFile("FORM1.LCK", recordBytes("OTHER", {2026, 1, 1}, {1}) + recordBytes("JANE DOE", {2026, 21, 12}, {4, 5}));
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), 1);
  EXPECT_EQ(answers[0], 4);
  EXPECT_EQ(answers[1], 5);
  EXPECT_EQ(answerRecordIndex, 1);
  answer({7});
  saveAnswers("FORM1", "JANE DOE", answers);
  std::string bytes = readFile("FORM1.LCK");
  ASSERT_EQ(bytes.size(), 140u);  // rewritten, not appended
  AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(bytes.data() + 70));
  EXPECT_EQ(r.answers[0], 7);
  EXPECT_EQ(r.answers[1], 0);
  EXPECT_EQ(r.date, (DayStamp{2026, 22, 12}));
}

TEST_F(AnswerFiles, namesDifferingInCaseAreDifferentCallers) {
  writeFile("FORM1.LCK", recordBytes("Jane Doe", {2026, 22, 12}, {1}));
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), 0);
}

TEST_F(AnswerFiles, shortTrailingPieceIsOverwritten) {
  writeFile("FORM1.LCK", recordBytes("OTHER", {2026, 1, 1}, {1}) + std::string(33, 'x'));
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), 0);
  answer({2});
  saveAnswers("FORM1", "JANE DOE", answers);
  std::string bytes = readFile("FORM1.LCK");
  ASSERT_EQ(bytes.size(), 140u);
  EXPECT_EQ(bytes.substr(70, 9), "JANE DOE\0"s);
  // and the next caller lands right behind, aligned
  EXPECT_EQ(findAnswers("FORM1", "SECOND", answers), 0);
  saveAnswers("FORM1", "SECOND", answers);
  EXPECT_EQ(readFile("FORM1.LCK").size(), 210u);
  EXPECT_EQ(tallyAnswers("FORM1", tallies), 3);
}

// Far beyond 16-bit positions and across many of the reader's blocks (a
// record straddles each block boundary): the caller at 35,000 edits in place,
// the torn tail stays ignored, and the next new caller lands behind the last
// whole record.
TEST_F(AnswerFiles, recordsPast32767AreFoundEditedInPlaceAndCounted) {
  constexpr int RECORDS = 40000;
  constexpr int CALLER = 35000;
  std::string bytes;
  bytes.reserve(RECORDS * 70 + 33);
  for (int i = 0; i < RECORDS; ++i) {
    std::string name = i == CALLER ? "JANE DOE" : "CALLER " + std::to_string(i);
    bytes += recordBytes(name.c_str(), {2026, 21, 12}, {static_cast<int16_t>(1 + i % 3)});
  }
  bytes += std::string(33, 'x');
  writeFile("FORM1.LCK", bytes);

  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), 1);
  EXPECT_EQ(answerRecordIndex, CALLER);
  EXPECT_EQ(answers[0], 1 + CALLER % 3);
  answer({9});
  saveAnswers("FORM1", "JANE DOE", answers);
  std::string after = readFile("FORM1.LCK");
  ASSERT_EQ(after.size(), bytes.size());  // rewritten, not appended
  EXPECT_EQ(after.compare(0, CALLER * 70, bytes, 0, CALLER * 70), 0);
  AnswerRecord r = decodeAnswerRecord(reinterpret_cast<const uint8_t*>(after.data() + CALLER * 70));
  EXPECT_STREQ(r.userName, "JANE DOE");
  EXPECT_EQ(r.answers[0], 9);
  EXPECT_EQ(after.compare((CALLER + 1) * 70, std::string::npos, bytes, (CALLER + 1) * 70), 0);

  EXPECT_EQ(tallyAnswers("FORM1", tallies), RECORDS);
  EXPECT_EQ(tallies[0][8], 1);
  EXPECT_EQ(tallies[0][0] + tallies[0][1] + tallies[0][2], RECORDS - 1);

  EXPECT_EQ(findAnswers("FORM1", "NEW CALLER", answers), 0);
  EXPECT_EQ(answerRecordIndex, -1);
  saveAnswers("FORM1", "NEW CALLER", answers);
  after = readFile("FORM1.LCK");
  ASSERT_EQ(after.size(), (RECORDS + 1) * 70u);
  EXPECT_EQ(after.substr(RECORDS * 70, 11), "NEW CALLER\0"s);
}

TEST_F(AnswerFiles, unreadableAnswerFileIsReportedAndNeverEmptied) {
  std::filesystem::create_directory("FORM1.LCK");  // there, but no file can be read from it
  pc->typeKeys("\r");
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), -2);
  EXPECT_NE(pc->localScreen().find("A Critical File Error Has Occured Involving The File [FORM1.LCK]!"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory("FORM1.LCK"));
  EXPECT_EQ(createEmptyFile("FORM1.LCK"), 0);  // an existing name is left alone
  writeFile("KEEP.LCK", "data");
  EXPECT_EQ(createEmptyFile("KEEP.LCK"), 0);
  EXPECT_EQ(readFile("KEEP.LCK"), "data");
}

// A full disk: the caller is told, naming the answer file, and nothing earlier
// in the file is lost. The lock's own "X" is the first write, the record the second.
TEST_F(AnswerFiles, failedWriteIsReportedNamingTheAnswerFile) {
  const std::string before = recordBytes("OTHER", {2026, 1, 1}, {1});
  for (const char* who : {"JANE DOE", "OTHER"}) {  // an append, then a rewrite in place
    SCOPED_TRACE(who);
    writeFile("FORM1.LCK", before);
    answerRecordIndex = std::string(who) == "OTHER" ? 0 : -1;
    pc = std::make_unique<SimPc>();
    localCaller(false);
    pc->typeKeys("\r");
    fileFaults.failWriteAt = 2;
    answer({2});
    EXPECT_EQ(saveAnswers("FORM1", who, answers), -2);
    fileFaults = FileFaults{};
    EXPECT_NE(pc->localScreen().find("A Critical File Error Has Occured Involving The File [FORM1.LCK]!"),
              std::string::npos);
    EXPECT_EQ(readFile("FORM1.LCK"), before);
    EXPECT_FALSE(fileExists("FORM1.SEM"));
  }
}

TEST_F(AnswerFiles, tallyCountsUntilTheFirstEmptySlot) {
  EXPECT_EQ(tallyAnswers("FORM1", tallies), -1);  // no answer file
  writeFile("FORM1.LCK", recordBytes("A", {2026, 1, 1}, {3, 0, 2}) + recordBytes("B", {2026, 1, 1}, {3, 12, 1}) +
                             recordBytes("C", {2026, 1, 1}, {0, 5}) + std::string(10, '\0'));
  EXPECT_EQ(tallyAnswers("FORM1", tallies), 3);
  EXPECT_EQ(tallies[0][2], 2);
  EXPECT_EQ(tallies[2][1], 0);  // after a 0 nothing counts
  EXPECT_EQ(tallies[1][0], 0);  // 12 is no choice
  EXPECT_EQ(tallies[2][0], 1);
  EXPECT_EQ(tallies[1][4], 0);
}

TEST_F(AnswerFiles, lockHeldElsewhereIsReportedAfterASecondAndLeftInPlace) {
  writeFile("FORM1.SEM", "X");
  pc->typeKeys("\r");
  uint64_t start = pc->nowMs();
  EXPECT_EQ(findAnswers("FORM1", "JANE DOE", answers), -3);
  EXPECT_GE(pc->nowMs() - start, 1000u);
  EXPECT_LT(pc->nowMs() - start, 1100u);
  std::string screen = pc->localScreen();
  EXPECT_NE(screen.find("A Critical File Error Has Occured Involving The File [FORM1.SEM]!"), std::string::npos);
  EXPECT_NE(screen.find("Please Inform Your Sysop!!!"), std::string::npos);
  EXPECT_EQ(readFile("FORM1.SEM"), "X");
  EXPECT_FALSE(fileExists("FORM1.LCK"));
}

TEST_F(AnswerFiles, lockFileLifecycle) {
  LockFile lock("T.SEM");
  EXPECT_EQ(lock.release(), -1);  // not held: nothing deleted
  uint64_t start = pc->nowMs();
  ASSERT_EQ(lock.acquire(), 0);
  EXPECT_EQ(pc->nowMs(), start);  // first attempt, no wait
  // The maker: this host and process, now.
  LockMaker maker;
  ASSERT_TRUE(readLockMaker("T.SEM", maker));
  EXPECT_TRUE(maker.known);
  EXPECT_EQ(maker.host, thisHostName());
  EXPECT_EQ(maker.pid, thisProcessId());
  EXPECT_LE(std::abs(maker.time - unixSeconds()), 5);
  std::string content = readFile("T.SEM");
  std::string expected = "X host=" + thisHostName() + " pid=" + std::to_string(thisProcessId()) + " time=";
  EXPECT_EQ(content.substr(0, expected.size()), expected);
  EXPECT_EQ(content.back(), '\n');
  EXPECT_FALSE(lockMakerGone(maker));  // this process runs
  LockFile other("T.SEM");
  EXPECT_EQ(other.acquire(3, 100), -1);
  EXPECT_GE(pc->nowMs() - start, 300u);
  EXPECT_LT(pc->nowMs() - start, 350u);
  EXPECT_EQ(other.release(), -1);
  EXPECT_TRUE(fileExists("T.SEM"));
  EXPECT_EQ(lock.release(), 0);
  EXPECT_FALSE(fileExists("T.SEM"));
}

// The other node lets go after about a quarter second: the user tick hook
// stands in for it.
int ticksUntilRelease = 0;
void otherNodeReleases(Regs&) {
  if (ticksUntilRelease > 0 && --ticksUntilRelease == 0) dosDelete("T.SEM");
}

TEST_F(AnswerFiles, lockFreedDuringTheWaitsIsTakenWithinAShortStep) {
  writeFile("T.SEM", "X");
  ticksUntilRelease = 5;
  setVector(VEC_USER_TICK, otherNodeReleases);
  uint64_t start = pc->nowMs();
  LockFile lock("T.SEM");
  EXPECT_EQ(lock.acquire(), 0);
  uint64_t waited = pc->nowMs() - start;
  EXPECT_GE(waited, 270u);  // the fifth tick
  EXPECT_LE(waited, 275u + 3 * LOCK_LONGEST_STEP_MS / 2 + 1);
  EXPECT_EQ(lock.release(), 0);
}

// A process of this host that has ended: a child that exits at once.
int64_t endedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(AnswerFiles, aLockWhoseMakerIsGoneFromThisHostIsTakenOthersAreWaitedOut) {
  struct Case {
    std::string content;
    bool taken;
  } cases[] = {
      {"X host=" + thisHostName() + " pid=" + std::to_string(endedProcess()) + " time=1\n", true},
      {"X host=" + thisHostName() + " pid=" + std::to_string(thisProcessId()) + " time=1\n", false},
      {"X host=another-machine pid=" + std::to_string(endedProcess()) + " time=1\n", false},
      {"X", false},  // an old lock, maker unknown
      {"", false},   // killed between the creation and the write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile("T.SEM", c.content);
    LockFile lock("T.SEM");
    uint64_t start = pc->nowMs();
    EXPECT_EQ(lock.acquire(), c.taken ? 0 : -1);
    if (c.taken) {
      EXPECT_EQ(pc->nowMs(), start);  // no wait
      LockMaker maker;
      ASSERT_TRUE(readLockMaker("T.SEM", maker));
      EXPECT_EQ(maker.pid, thisProcessId());
      lock.release();
    } else {
      EXPECT_GE(pc->nowMs() - start, 1000u);
      EXPECT_EQ(readFile("T.SEM"), c.content);
    }
    dosDelete("T.SEM");
  }
  EXPECT_EQ(dosFindFiles("T.SEM*").size(), 0u);  // nothing left aside
}

TEST_F(AnswerFiles, afterAHangUpNoLockIsTakenAndAWaitEndsAtOnce) {
  pc->signalHangUp();
  uint64_t start = pc->nowMs();
  LockFile free("F.SEM");
  EXPECT_EQ(free.acquire(), -1);
  EXPECT_TRUE(free.abandonedForHangUp());
  EXPECT_FALSE(fileExists("F.SEM"));
  writeFile("FORM1.SEM", "X");
  EXPECT_EQ(saveAnswers("FORM1", "JANE DOE", answers), -3);
  EXPECT_EQ(pc->nowMs(), start);
  EXPECT_EQ(pc->localScreen().find("Critical"), std::string::npos);  // nobody to tell
}

}  // namespace
