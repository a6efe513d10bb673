// Walking in key order and deleting with borrowing and merging.
#include <cstdio>
#include <cstring>

#include "recfile/db.h"
#include "tests/recfile/recfile_support.h"

namespace {

std::string key(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "k%02d", n);
  return text;
}
std::string keyOf(const uint8_t* record) { return reinterpret_cast<const char*>(record); }

class RecfileTraverse : public RecfileTest {
 protected:
  void open(const char* descriptor, int keys) {
    std::vector<std::string> k;
    for (int i = 1; i <= keys; ++i) k.push_back(key(i));
    buildFile("x.dat", descriptor, k);
    file_ = dbOpen("", "x.dat");
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    if (file_) dbClose(file_);
    RecfileTest::TearDown();
  }
  // Deletes the record with key k%02d; the tree must stay sound.
  void remove(int n) {
    Bytes k = makeRecord(file_->info.keyLength, file_->info.keyLength, key(n));
    dbFind(file_, out_, k.data(), 0);
    ASSERT_EQ(dbError, 0) << key(n);
    dbDelete(file_);
    ASSERT_EQ(dbError, 0) << key(n);
    ASSERT_EQ(checkTree("x.dat").error, "") << key(n);
  }
  std::string step(void (*fn)(DbFile*, void*, int16_t*)) {
    fn(file_, out_, nullptr);
    return dbError ? "error " + std::to_string(dbError) : keyOf(out_);
  }
  uint8_t nodeCountOf(int block) { return readFileBytes("x.dat").at(512 + (block - 1) * 512 + 3); }

  DbFile* file_ = nullptr;
  uint8_t out_[400] = {};
};

TEST_F(RecfileTraverse, emptyFileAndNoPosition) {
  open("IDX,REC=32,KEY=26", 0);
  EXPECT_EQ(step(dbFirst), "error 3");
  EXPECT_EQ(step(dbLast), "error 3");
  dbClose(file_);
  open("IDX,REC=32,KEY=26", 3);
  EXPECT_EQ(step(dbNext), "error 9");
  EXPECT_EQ(step(dbPrevious), "error 9");
}

TEST_F(RecfileTraverse, walksEveryRecordOnceInBothDirections) {
  for (const char* descriptor : {"IDX,REC=32,KEY=26", "IDX,REC=300,KEY=8"}) {
    SCOPED_TRACE(descriptor);
    open(descriptor, 60);  // three levels with 3 entries per block
    EXPECT_EQ(step(dbFirst), key(1));
    for (int i = 2; i <= 60; ++i) ASSERT_EQ(step(dbNext), key(i));
    EXPECT_EQ(step(dbNext), "error 3");
    EXPECT_EQ(step(dbNext), "error 9");  // the end lost the position
    EXPECT_EQ(step(dbLast), key(60));
    for (int i = 59; i >= 1; --i) ASSERT_EQ(step(dbPrevious), key(i));
    EXPECT_EQ(step(dbPrevious), "error 3");
    EXPECT_EQ(step(dbPrevious), "error 9");
    dbClose(file_);
    file_ = nullptr;
  }
}

TEST_F(RecfileTraverse, equalKeysComeOutLastAddedFirst) {
  DbFile* f = dbCreate("", "x.dat", "IDX,REC=32,KEY=26,NODUPS");
  for (uint32_t tag = 1; tag <= 30; ++tag) {
    Bytes r = makeRecord(32, 26, tag % 2 ? "odd" : "even", tag);
    dbAdd(f, r.data(), 0);
  }
  uint8_t out[32];
  std::vector<uint32_t> tags;
  for (dbFirst(f, out, nullptr); !dbError; dbNext(f, out, nullptr)) tags.push_back(out[26]);
  std::vector<uint32_t> expected;  // evens after odds: "even" < "odd"
  for (int t = 30; t >= 2; t -= 2) expected.push_back(static_cast<uint32_t>(t));
  for (int t = 29; t >= 1; t -= 2) expected.push_back(static_cast<uint32_t>(t));
  EXPECT_EQ(tags, expected);
  dbClose(f);
}

TEST_F(RecfileTraverse, deletingTheOnlyRecordFreesBlockOne) {
  open("IDX,REC=32,KEY=26", 1);
  remove(1);
  Bytes b = readFileBytes("x.dat");
  EXPECT_EQ(b.size(), 1024u);
  EXPECT_EQ(u16At(b, 24), 0u);  // rootBlock
  EXPECT_EQ(u32At(b, 18), 0u);  // recordCount
  EXPECT_EQ(u32At(b, 30), 1u);  // freeListHead
  EXPECT_EQ(step(dbNext), "error 3");
  Bytes r = makeRecord(32, 26, "again");
  EXPECT_EQ(dbAdd(file_, r.data(), 0), 1u);
  EXPECT_EQ(readFileBytes("x.dat").size(), 1024u);
}

TEST_F(RecfileTraverse, afterDeleteNextGivesTheFollowingRecord) {
  // 16 keys: leaves k01-k07 and k09-k16 under the root k08.
  struct Case { int deleted; const char* next; };
  const Case cases[] = {{3, "k04"}, {8, "k09"}, {1, "k02"}, {9, "k10"}, {16, "error 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    open("IDX,REC=32,KEY=26", 16);
    remove(c.deleted);
    EXPECT_EQ(step(dbNext), c.next);
    dbClose(file_);
    file_ = nullptr;
  }
}

TEST_F(RecfileTraverse, previousAfterDeletingABlocksFirstEntryGivesTheRecordBeforeIt) {
  open("IDX,REC=32,KEY=26", 16);
  remove(9);  // first entry of the right leaf; no rebalance (8 -> 7)
  EXPECT_EQ(file_->currentSlot, 0);
  EXPECT_EQ(step(dbPrevious), "k08");
  EXPECT_EQ(step(dbPrevious), "k07");
  dbClose(file_);
  open("IDX,REC=32,KEY=26", 16);
  remove(1);  // the very first record: nothing before it
  EXPECT_EQ(step(dbPrevious), "error 3");
}

TEST_F(RecfileTraverse, underfullLeafBorrowsFromARichSibling) {
  open("IDX,REC=32,KEY=26", 16);  // left 7, right 8
  remove(2);                      // left 6 borrows from the right
  EXPECT_EQ(nodeCountOf(1), 7);
  EXPECT_EQ(nodeCountOf(2), 7);
  EXPECT_EQ(step(dbNext), "k03");
  dbClose(file_);
  // Add a small key so the left has 8, then make the right underfull.
  open("IDX,REC=32,KEY=26", 15);
  Bytes r = makeRecord(32, 26, "k00");
  dbAdd(file_, r.data(), 0);
  remove(12);  // right 6 borrows from the left
  EXPECT_EQ(nodeCountOf(1), 7);
  EXPECT_EQ(nodeCountOf(2), 7);
  EXPECT_EQ(step(dbNext), "k13");
}

TEST_F(RecfileTraverse, mergeThatEmptiesTheRootMakesTheMergedBlockRoot) {
  open("IDX,REC=32,KEY=26", 15);  // left 7, right 7, root 3
  remove(4);
  Bytes b = readFileBytes("x.dat");
  EXPECT_EQ(u16At(b, 24), 1u);  // rootBlock
  EXPECT_EQ(u32At(b, 30), 3u);  // old root freed last, on top of block 2
  EXPECT_EQ(nodeCountOf(1), 14);
  EXPECT_EQ(step(dbNext), "k05");
  for (int i = 6; i <= 15; ++i) ASSERT_EQ(step(dbNext), key(i));
}

TEST_F(RecfileTraverse, oddBlockMergeThatWouldOverflowBorrowsInstead) {
  // 13 entries per block: threshold 7. Left keeps 7, right 6 after the split;
  // one more key gives the right 7. Deleting from the left leaves 6, and a
  // merge would need 6 + 1 + 7 = 14 entries.
  open("IDX,REC=36,KEY=26", 15);
  ASSERT_EQ(file_->info.entriesPerBlock, 13);
  ASSERT_EQ(nodeCountOf(1), 7);
  ASSERT_EQ(nodeCountOf(2), 7);
  remove(3);
  EXPECT_EQ(nodeCountOf(1), 7);
  EXPECT_EQ(nodeCountOf(2), 6);
  EXPECT_EQ(step(dbNext), "k04");
}

TEST_F(RecfileTraverse, deletingDownToNothingAndBackInADeepTree) {
  open("IDX,REC=300,KEY=8", 80);
  EXPECT_GE(checkTree("x.dat").height, 3);
  for (int i : {40, 1, 80, 27, 13, 66, 52}) remove(i);
  for (int i = 1; i <= 80; ++i) {
    if (i == 40 || i == 1 || i == 80 || i == 27 || i == 13 || i == 66 || i == 52) continue;
    remove(i);
  }
  Bytes b = readFileBytes("x.dat");
  EXPECT_EQ(u16At(b, 24), 0u);
  EXPECT_EQ(u32At(b, 18), 0u);
}

}  // namespace
