// The user-day record: a new day starts from nothing, the record is found
// again at the end, and a tallykin.dat that cannot be used is never replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "door/caller_info.h"
#include "poll/user_day.h"
#include "recfile/db.h"
#include "recfile/recordfile.h"
#include "pc/files.h"
#include "tests/support/door_fixture.h"

namespace {

class UserDayRecordFile : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    localCaller(false);
  }
  // Every record in the file, by walking it.
  std::vector<UserDayRecord> records() {
    std::vector<UserDayRecord> out;
    IndexedRecordFile db("", "tallykin.dat");
    if (db.open() != 0) return out;
    uint8_t r[USER_DAY_RECORD_SIZE];
    for (int16_t rc = db.first(r); rc == 0; rc = db.next(r)) out.push_back(decodeUserDay(r));
    db.close();
    return out;
  }
};

TEST_F(UserDayRecordFile, firstLoadCreatesAnEmptyIndexFileAndCloseWritesTheNewDay) {
  UserDay day;
  EXPECT_EQ(day.load("JANE DOE"), 1);
  EXPECT_EQ(readFile("tallykin.dat").size(), 512u);
  EXPECT_EQ(day.current.credits, 0);
  // Nothing earned: the first session of the day still leaves its record.
  EXPECT_EQ(day.close(), 0);
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(all[0].userName, "JANE DOE");
  EXPECT_EQ(all[0].credits, 0);
  EXPECT_EQ(all[0].date, (DayStamp{2026, 22, 12}));
  day.current.credits = 10;
  EXPECT_EQ(day.close(), 0);
  EXPECT_EQ(records()[0].credits, 10);
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

TEST_F(UserDayRecordFile, anEarlierDayLoadsAsTodayWithNoCredit) {
  {
    UserDay day;
    day.load("JANE DOE");
    day.current.credits = 30;
    day.close();
  }
  pc->advanceMs(24ull * 3600 * 1000);
  UserDay next;
  EXPECT_EQ(next.load("JANE DOE"), 0);
  EXPECT_EQ(next.current.credits, 0);
  EXPECT_EQ(next.current.date, (DayStamp{2026, 23, 12}));
  EXPECT_EQ(next.close(), 0);  // the new day is written even with nothing earned
  EXPECT_EQ(records()[0].credits, 0);
  EXPECT_EQ(records()[0].date, (DayStamp{2026, 23, 12}));
}

TEST_F(UserDayRecordFile, closeFindsTheCallerAgainAfterOtherNodesAddedCallers) {
  UserDay mine;
  mine.load("MMM");
  {
    UserDay early;  // written first, so MMM will be added later
    early.load("MMM");
    early.current.credits = 5;
    early.close();
  }
  UserDay reload;
  reload.load("MMM");
  for (const char* other : {"AAA", "BBB", "CCC"}) {  // sort before MMM: its number moves
    UserDay d;
    d.load(other);
    d.current.credits = 1;
    d.close();
  }
  reload.current.credits = static_cast<int16_t>(reload.current.credits + 10);
  EXPECT_EQ(reload.close(), 0);
  auto all = records();
  ASSERT_EQ(all.size(), 4u);
  for (const UserDayRecord& r : all) EXPECT_EQ(r.credits, std::string(r.userName) == "MMM" ? 15 : 1) << r.userName;
  // The holder loaded before MMM existed finds it under the lock and does
  // not add a second one.
  mine.current.credits = 2;
  EXPECT_EQ(mine.close(), 0);
  EXPECT_EQ(records().size(), 4u);
}

TEST_F(UserDayRecordFile, damagedFileIsReportedAndNeverReplaced) {
  std::string junk(600, '\x5a');
  writeFile("tallykin.dat", junk);
  pc->typeKeys("\r");
  UserDay day;
  EXPECT_EQ(day.load("JANE DOE"), -2);
  EXPECT_NE(pc->localScreen().find("[tallykin.dat]!"), std::string::npos);
  EXPECT_EQ(day.current.credits, 0);
  day.current.credits = 10;
  EXPECT_EQ(day.close(), 0);  // nothing is written
  EXPECT_EQ(readFile("tallykin.dat"), junk);
  EXPECT_FALSE(fileExists("tallykin.lck"));
}

// A sound record file of another shape would have the library copy its
// records into the holder's 32-byte buffers: it is as unusable as a damaged one.
TEST_F(UserDayRecordFile, fileOfAnotherShapeIsReportedAndNeverReplaced) {
  for (const char* descriptor : {"IDX ,REC=64,KEY=26,NODUPS", "IDX ,REC=32,KEY=20,NODUPS"}) {
    SCOPED_TRACE(descriptor);
    std::filesystem::remove("tallykin.dat");
    DbFile* f = dbCreate("", "tallykin.dat", descriptor);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> record(f->info.recordLength, 0x41);
    std::memcpy(record.data(), "JANE DOE", 9);
    dbAdd(f, record.data(), 0);
    dbClose(f);
    const std::string before = readFile("tallykin.dat");
    pc->typeKeys("\r");
    UserDay day;
    EXPECT_EQ(day.load("JANE DOE"), -2);
    EXPECT_NE(pc->localScreen().find("[tallykin.dat]!"), std::string::npos);
    day.current.credits = 10;
    EXPECT_EQ(day.close(), 0);  // nothing is written
    EXPECT_EQ(readFile("tallykin.dat"), before);
  }
}

// A new tallykin.dat appears whole or not at all: a full disk at its first
// write leaves no empty file behind to block the daily cap.
TEST_F(UserDayRecordFile, fileThatCannotBeWrittenIsNotLeftBehind) {
  fileFaults.failWriteAt = 2;  // the lock file's byte, then the new file's header
  pc->typeKeys("\r");
  UserDay day;
  EXPECT_EQ(day.load("JANE DOE"), -2);
  fileFaults = FileFaults{};
  EXPECT_FALSE(fileExists("tallykin.dat"));
  EXPECT_FALSE(fileExists("tallykin.dat.new"));
  day.current.credits = 10;
  EXPECT_EQ(day.close(), 0);
  EXPECT_EQ(day.load("JANE DOE"), 1);  // the next session creates it
  EXPECT_EQ(readFile("tallykin.dat").size(), 512u);
}

TEST_F(UserDayRecordFile, lockHeldAtLoadMeansNothingIsWrittenAtClose) {
  writeFile("tallykin.lck", "X");
  pc->typeKeys("\r");
  UserDay day;
  EXPECT_EQ(day.load("JANE DOE"), -3);
  EXPECT_NE(pc->localScreen().find("[tallykin.lck]!"), std::string::npos);
  std::filesystem::remove("tallykin.lck");
  day.current.credits = 10;
  EXPECT_EQ(day.close(), 0);
  EXPECT_FALSE(fileExists("tallykin.dat"));
}

}  // namespace
