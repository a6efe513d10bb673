// Index blocks: the first add, splitting, added-record numbers, duplicates,
// find, read by number, update.
#include <cstdio>
#include <cstring>

#include "recfile/db.h"
#include "pc/files.h"
#include "tests/recfile/recfile_support.h"

namespace {

// Gives 14 entries per 512-byte block, so the fifteenth add is the first to split. Despite its
// wording, NODUPS lets equal keys in.
const char* const kAppDescriptor = "IDX ,REC=32,KEY=26,NODUPS";

// Two padded digits make text order equal number order for 0 to 99, which the expected positions
// below depend on.
std::string key(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "k%02d", n);
  return text;
}

// A key as the file compares it: 26 bytes, zero-filled.
Bytes k26(const std::string& text) { return makeRecord(26, 26, text); }

// Reads up to the first zero byte, so it suits only keys shorter than the key field; a full-length
// key would run on into the tag bytes.
std::string keyOf(const uint8_t* record) { return reinterpret_cast<const char*>(record); }

// Tests keep their open file in file_, and TearDown closes it. A test that closes or abandons the
// file itself must set file_ to null or open another, or it would be closed twice.
class RecfileIndex : public RecfileTest {
 protected:
  DbFile* create(const char* descriptor = kAppDescriptor) {
    DbFile* f = dbCreate("", "x.dat", descriptor);
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Returns the new record's number, or 0 when the add fails. The tag tells records with equal
  // keys apart.
  uint32_t add(DbFile* f, const std::string& k, uint32_t tag = 0) {
    Bytes r = makeRecord(f->info.recordLength, f->info.keyLength, k, tag);
    return dbAdd(f, r.data(), 0);
  }
  void TearDown() override {
    // The file is closed before the base class removes the scratch directory it lies in.
    if (file_) dbClose(file_);
    RecfileTest::TearDown();
  }
  DbFile* file_ = nullptr;
};

TEST_F(RecfileIndex, firstAddTakesBlockOneAsRoot) {
  file_ = create();
  EXPECT_EQ(add(file_, "alice", 7), 1u);
  EXPECT_EQ(dbError, 0);
  Bytes b = readFileBytes("x.dat");
  ASSERT_EQ(b.size(), 512u + 512u);
  // In-use mark 0x31, parent 0, count 1 and the first entry's child 0; the record follows at 512 +
  // 7 = 519. The header counters are already on disk although the file is still open.
  const Bytes start = {0x31, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(b.begin() + 512, b.begin() + 519), start);
  EXPECT_EQ(Bytes(b.begin() + 519, b.begin() + 551), makeRecord(32, 26, "alice", 7));
  EXPECT_EQ(u32At(b, 6), 1u);   // blockCount
  EXPECT_EQ(u32At(b, 18), 1u);  // recordCount
  EXPECT_EQ(u16At(b, 24), 1u);  // rootBlock
  EXPECT_EQ(u32At(b, 30), 0u);  // freeListHead
}

// Keys k02 to k28 fill block 1. With k15 added, the lower seven stay there, the upper seven move
// to block 2 and k15 alone becomes the root in block 3. Its number is (3 - 1) * 14 + 1 = 29.
TEST_F(RecfileIndex, fifteenthAddSplitsTheRootAroundTheMiddleRecord) {
  file_ = create();
  for (int i = 1; i <= 14; ++i) ASSERT_EQ(add(file_, key(2 * i)), static_cast<uint32_t>(i));
  EXPECT_EQ(add(file_, "k15"), 29u);  // the eighth of fifteen, in the new root
  Bytes b = readFileBytes("x.dat");
  ASSERT_EQ(b.size(), 512u + 3 * 512u);
  EXPECT_EQ(u16At(b, 24), 3u);
  auto block = [&](int n) { return b.begin() + 512 + (n - 1) * 512; };
  EXPECT_EQ(Bytes(block(1), block(1) + 5), (Bytes{0x31, 3, 0, 7, 0}));
  EXPECT_EQ(Bytes(block(2), block(2) + 5), (Bytes{0x31, 3, 0, 7, 0}));
  EXPECT_EQ(Bytes(block(3), block(3) + 5), (Bytes{0x31, 0, 0, 1, 0}));
  EXPECT_EQ(u16At(b, 512 + 2 * 512 + 5), 1u);        // root entry 1 child
  EXPECT_EQ(u16At(b, 512 + 2 * 512 + 5 + 34), 2u);   // root closing child
  EXPECT_EQ(keyOf(&b[512 + 2 * 512 + 5 + 2]), "k15");
  EXPECT_EQ(keyOf(&b[512 + 5 + 6 * 34 + 2]), "k14");       // block 1 entry 7
  EXPECT_EQ(keyOf(&b[512 + 512 + 5 + 2]), "k16");          // block 2 entry 1
  EXPECT_EQ(checkTree("x.dat").error, "");
}

TEST_F(RecfileIndex, addReturnsTheNumberWhereTheRecordFinallyLies) {
  struct Case { const char* extra; uint32_t number; };
  // The extra key decides which record is eighth and moves up. With k17 that is k16, so k17 leads
  // block 2 as number 14 + 1 = 15; with k99 it is again k16, and k99 ends block 2 as 14 + 7 = 21.
  const Case cases[] = {{"k00", 1}, {"k09", 5}, {"k15", 29}, {"k17", 15}, {"k99", 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    file_ = create();
    for (int i = 1; i <= 14; ++i) add(file_, key(2 * i));
    uint32_t number = add(file_, c.extra, 99);
    EXPECT_EQ(number, c.number);
    uint8_t out[32];
    dbReadByNumber(file_, number, out, nullptr);
    ASSERT_EQ(dbError, 0);
    EXPECT_EQ(keyOf(out), c.extra);
    dbClose(file_);
    file_ = nullptr;
  }
}

TEST_F(RecfileIndex, duplicateKeysFollowTheFlag) {
  file_ = create("IDX,REC=32,KEY=26,DUPS");
  add(file_, "bob", 1);
  Bytes before = readFileBytes("x.dat");
  // A refused add returns 0 and must leave the file identical byte for byte.
  EXPECT_EQ(add(file_, "bob", 2), 0u);
  EXPECT_EQ(dbError, DB_DUPLICATE_KEY);
  EXPECT_EQ(readFileBytes("x.dat"), before);
  dbClose(file_);

  file_ = create("IDX,REC=32,KEY=26,NODUPS");
  // Twenty equal keys overflow one block, so equal keys also end up on both sides of a split.
  for (uint32_t tag = 1; tag <= 20; ++tag) {
    add(file_, "bob", tag);
    ASSERT_EQ(dbError, 0);
  }
  uint8_t out[32];
  dbFind(file_, out, k26("bob").data(), 0);
  EXPECT_EQ(dbError, 0);
  // Among equal keys a find gives the one added last, here tag 20.
  EXPECT_EQ(Bytes(out, out + 32), makeRecord(32, 26, "bob", 20));
  EXPECT_EQ(checkTree("x.dat").error, "");
}

TEST_F(RecfileIndex, findByWholeKeyOrPrefix) {
  file_ = create();
  uint8_t out[32];
  uint64_t calls = DosFile::systemCalls;
  dbFind(file_, out, k26("abc").data(), 0);
  EXPECT_EQ(dbError, DB_RECORD_NOT_FOUND);
  EXPECT_EQ(DosFile::systemCalls, calls);  // an empty file is not read
  for (const char* k : {"abx", "abd", "abc", "zzz", "aaa"}) add(file_, k);
  for (int i = 0; i < 30; ++i) add(file_, key(i));
  struct Case { const char* key; int16_t length; int16_t error; const char* found; };
  // Length 0 means the whole key. A shorter length matches a prefix and yields the lowest key that
  // has it: "ab" finds abc ahead of abd and abx, and "k1" finds k10.
  const Case cases[] = {{"abc", 0, 0, "abc"},       {"abd", 26, 0, "abd"},
                        {"ab", 2, 0, "abc"},        {"abq", 3, DB_RECORD_NOT_FOUND, ""},
                        {"k1", 2, 0, "k10"},        {"zzzz", 0, DB_RECORD_NOT_FOUND, ""},
                        {"abd", 40, 0, "abd"}};     // longer than the key: the whole key
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Bytes k(26, 0);
    std::memcpy(k.data(), c.key, std::strlen(c.key));
    // The buffer has 40 bytes so that a length of 40 stays inside it even before it is limited to
    // the 26-byte key.
    Bytes wide(40, 0);
    std::memcpy(wide.data(), k.data(), 26);
    dbFind(file_, out, wide.data(), c.length);
    ASSERT_EQ(dbError, c.error);
    if (c.error) {
      // A failed find also drops the current record, so no number remains from the previous case.
      EXPECT_EQ(dbRecordNumber(file_), 0u);
      continue;
    }
    EXPECT_EQ(keyOf(out), c.found);
    uint32_t number = dbRecordNumber(file_);
    uint8_t again[32];
    dbReadByNumber(file_, number, again, nullptr);
    EXPECT_EQ(std::memcmp(out, again, 32), 0);
  }
}

TEST_F(RecfileIndex, readByNumberRefusesWhatHoldsNoRecord) {
  file_ = create();
  for (int i = 1; i <= 15; ++i) add(file_, key(i));  // blocks 1 and 2 hold 7 each
  uint8_t out[32];
  // Number 0 names nothing, 8 and 14 are unused slots of block 1, and 22 is the eighth slot of
  // block 2.
  for (uint32_t number : {0u, 8u, 14u, 15u + 7u}) {
    SCOPED_TRACE(number);
    dbReadByNumber(file_, number, out, nullptr);
    EXPECT_EQ(dbError, DB_RECORD_DELETED);
    EXPECT_EQ(dbRecordNumber(file_), 0u);
  }
  dbReadByNumber(file_, 1000, out, nullptr);  // past the end of the file
  EXPECT_EQ(dbError, DB_END_OF_FILE);
  // This number leads to a block far beyond 16 bits, so it is refused as a bad block and not as
  // the end of the file.
  dbReadByNumber(file_, 0xFFFFFFFFu, out, nullptr);
  EXPECT_EQ(dbError, DB_INVALID_BLOCK);
  // A freed block: delete everything from the right half.
  for (int i = 8; i <= 15; ++i) {
    dbFind(file_, out, k26(key(i)).data(), 0);
    // dbDelete acts on the current record, so each delete needs its own find.
    dbDelete(file_);
    ASSERT_EQ(dbError, 0);
  }
  dbReadByNumber(file_, 15, out, nullptr);  // block 2 is on the free list
  EXPECT_EQ(dbError, DB_RECORD_DELETED);
}

TEST_F(RecfileIndex, updateNeedsACurrentRecordAndUsesItOnce) {
  file_ = create();
  add(file_, "carol", 1);
  Bytes r = makeRecord(32, 26, "carol", 2);
  // Adding a record does not make it current, so the update is refused until a find has succeeded.
  dbUpdate(file_, r.data());
  EXPECT_EQ(dbError, DB_NO_CURRENT);
  EXPECT_EQ(dbRecordNumber(file_), 0u);
  EXPECT_EQ(dbError, DB_NO_CURRENT);
  uint8_t out[32];
  dbFind(file_, out, k26("carol").data(), 0);
  dbUpdate(file_, r.data());
  EXPECT_EQ(dbError, 0);
  dbUpdate(file_, r.data());
  EXPECT_EQ(dbError, DB_NO_CURRENT);
  dbFind(file_, out, k26("carol").data(), 0);
  EXPECT_EQ(Bytes(out, out + 32), r);
}

TEST_F(RecfileIndex, addNeedingABlockPastTheLimitFailsAndChangesNothing) {
  // A file whose block numbers are nearly used up: one free number left.
  file_ = create();
  for (int i = 1; i <= 14; ++i) add(file_, key(i));
  // The count is changed in memory and carried to disk by the close; the file itself still has one
  // block. The split would need two numbers, for the right half and for the new root, and only one
  // is left.
  file_->info.blockCount = DB_MAX_BLOCKS - 1;
  dbClose(file_);
  file_ = dbOpen("", "x.dat");
  ASSERT_NE(file_, nullptr);
  Bytes before = readFileBytes("x.dat");
  EXPECT_EQ(add(file_, key(20)), 0u);  // the split needs two blocks
  EXPECT_EQ(dbError, DB_INVALID_BLOCK);
  EXPECT_EQ(readFileBytes("x.dat"), before);
  uint8_t out[32];
  // The walk shows that the open file's tree, not only the bytes on disk, came through the failed
  // add with its 14 records.
  dbFirst(file_, out, nullptr);
  int walked = 0;
  while (!dbError) {
    ++walked;
    dbNext(file_, out, nullptr);
  }
  EXPECT_EQ(walked, 14);
  // Deleting a record makes room in the block; adds then work again.
  dbFind(file_, out, k26(key(3)).data(), 0);
  dbDelete(file_);
  // With 13 records left, the new one fits as the fourteenth and no block is needed.
  EXPECT_NE(add(file_, key(20)), 0u);
  EXPECT_EQ(dbError, 0);
}

TEST_F(RecfileIndex, aFailingWriteInASplittingAddIsReported) {
  // The fifteenth add writes R, L, the new root's blocks and the header;
  // whichever write fails, the add must not report success.
  for (int failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(failing);
    file_ = create();
    for (int i = 1; i <= 14; ++i) add(file_, key(2 * i));
    fileFaults.failWriteAt = failing;
    EXPECT_EQ(add(file_, "k15"), 0u);
    EXPECT_EQ(dbError, DB_WRITE_ERROR);
    // Faults are cleared so that the next round's create and adds run undisturbed.
    fileFaults = FileFaults{};
    abandonFile(file_);  // what was written stays; nothing more is written
    file_ = nullptr;
  }
}

}  // namespace
