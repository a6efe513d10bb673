// Within one open each block is read from the file once; what another node
// writes between opens is seen at the next open.
#include <cstdio>

#include "recfile/db.h"
#include "recfile/dbio.h"
#include "tests/recfile/recfile_support.h"

namespace {

std::string key(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "k%03d", n);
  return text;
}

class RecfileCache : public RecfileTest {
 protected:
  void SetUp() override {
    RecfileTest::SetUp();
    std::vector<std::string> keys;
    for (int n = 1; n <= 200; ++n) keys.push_back(key((n * 37) % 200));
    buildFile("x.dat", "IDX,REC=300,KEY=8", keys);  // three a block: five levels
    tree_ = checkTree("x.dat");
    ASSERT_EQ(tree_.error, "");
    ASSERT_GE(tree_.height, 4);
    blocks_ = u32At(readFileBytes("x.dat"), 6);
  }
  Bytes keyBytes(int n) { return makeRecord(8, 8, key(n)); }

  TreeReport tree_;
  uint32_t blocks_ = 0;
  uint8_t out_[300] = {};
};

TEST_F(RecfileCache, eachBlockIsReadOncePerOpen) {
  DbFile* f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  const uint64_t atOpen = dbIoCounters.reads;
  dbFind(f, out_, keyBytes(150).data(), 0);
  ASSERT_EQ(dbError, 0);
  EXPECT_EQ(dbIoCounters.reads - atOpen, static_cast<uint64_t>(tree_.height));
  const uint64_t start = dbIoCounters.reads;
  dbFind(f, out_, keyBytes(150).data(), 0);
  EXPECT_EQ(dbIoCounters.reads, start);  // the path is kept

  size_t walked = 0;
  for (dbFirst(f, out_, nullptr); !dbError; dbNext(f, out_, nullptr)) ++walked;
  EXPECT_EQ(walked, 200u);
  for (int n = 0; n < 200; ++n) dbFind(f, out_, keyBytes(n).data(), 0);
  for (dbLast(f, out_, nullptr); !dbError; dbPrevious(f, out_, nullptr)) --walked;
  EXPECT_EQ(walked, 0u);
  // Walks both ways and a find of every key: every block read once in all.
  EXPECT_EQ(dbIoCounters.reads - atOpen, blocks_);
  dbClose(f);
}

// The library's own writes keep what it holds equal to the file: an update,
// an add that splits and a delete that merges are read back as written.
TEST_F(RecfileCache, ownWritesAreSeenAndOtherNodesWritesAtTheNextOpen) {
  DbFile* f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  dbFind(f, out_, keyBytes(7).data(), 0);
  Bytes changed = makeRecord(300, 8, key(7), 4242);
  dbUpdate(f, changed.data());
  Bytes added = makeRecord(300, 8, "k0071", 99);
  dbAdd(f, added.data(), 0);
  dbFind(f, out_, keyBytes(8).data(), 0);
  dbDelete(f);
  ASSERT_EQ(dbError, 0);
  dbFind(f, out_, keyBytes(7).data(), 0);
  EXPECT_EQ(Bytes(out_, out_ + 300), changed);
  dbFind(f, out_, makeRecord(8, 8, "k0071").data(), 0);
  EXPECT_EQ(Bytes(out_, out_ + 300), added);
  dbFind(f, out_, keyBytes(8).data(), 0);
  EXPECT_EQ(dbError, DB_RECORD_NOT_FOUND);
  dbClose(f);
  ASSERT_EQ(checkTree("x.dat").error, "");

  // Another node updates k007 in place between two opens.
  f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  dbFind(f, out_, keyBytes(7).data(), 0);
  DbFile* other = dbOpen("", "x.dat");
  ASSERT_NE(other, nullptr);
  Bytes theirs = makeRecord(300, 8, key(7), 777);
  dbFind(other, out_, keyBytes(7).data(), 0);
  dbUpdate(other, theirs.data());
  dbClose(other);
  dbClose(f);
  f = dbOpen("", "x.dat");
  ASSERT_NE(f, nullptr);
  dbFind(f, out_, keyBytes(7).data(), 0);
  EXPECT_EQ(Bytes(out_, out_ + 300), theirs);
  dbClose(f);
}

}  // namespace
