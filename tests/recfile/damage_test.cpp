// Damaged and hostile files: every operation ends with a code, never a
// crash, an endless loop or an access outside a buffer (run under the
// sanitizers), and a damaged tree is not passed off as a shorter good one.
#include <cstdio>
#include <cstring>
#include <random>

#include "recfile/db.h"
#include "recfile/dbformat.h"
#include "tests/recfile/recfile_support.h"

namespace {

std::string key(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "k%03d", n);
  return text;
}
std::vector<std::string> keys(int n) {
  std::vector<std::string> k;
  for (int i = 1; i <= n; ++i) k.push_back(key(i));
  return k;
}

struct Outcome {
  int16_t openError = 0;
  int walked = 0;          // records returned by the forward walk
  int16_t walkEnd = 0;     // the code that ended it
  uint32_t recordCount = 0;
  std::vector<int16_t> codes;
};

// Opens the file and runs every kind of operation on it.
Outcome exercise(const char* path) {
  Outcome o;
  DbFile* f = dbOpen("", path);
  o.openError = dbError;
  if (!f) return o;
  o.recordCount = f->info.recordCount;
  auto note = [&] { o.codes.push_back(dbError); };
  uint8_t out[400];
  dbFirst(f, out, nullptr);
  while (!dbError && o.walked < 5000) {
    ++o.walked;
    dbNext(f, out, nullptr);
  }
  o.walkEnd = dbError;
  note();
  dbLast(f, out, nullptr);
  for (int i = 0; !dbError && i < 5000; ++i) dbPrevious(f, out, nullptr);
  note();
  Bytes k(f->info.keyLength + 1u, 0);
  for (int i : {1, 7, 15, 40}) {
    Bytes text = makeRecord(f->info.keyLength, f->info.keyLength, key(i));
    dbFind(f, out, text.data(), 0);
    note();
    if (!dbError) {
      dbDelete(f);
      note();
    }
  }
  for (int i : {3, 500}) {
    Bytes r = makeRecord(f->info.recordLength, f->info.keyLength, key(i));
    dbAdd(f, r.data(), 0);
    note();
  }
  dbReadByNumber(f, 5, out, nullptr);
  note();
  if (!dbError) {
    dbDelete(f);
    note();
  }
  dbClose(f);
  note();
  if (dbError) abandonFile(f);  // a failed close leaves the record to us
  return o;
}

void expectCodesInRange(const Outcome& o) {
  EXPECT_GE(o.openError, 0);
  EXPECT_LE(o.openError, 30);
  for (int16_t c : o.codes) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 30);
  }
}

class RecfileDamage : public RecfileTest {
 protected:
  // Blocks of a 60-record file of 14 entries per block: a root over leaves.
  void SetUp() override {
    RecfileTest::SetUp();
    buildFile("good.dat", "IDX,REC=32,KEY=26", keys(60));
    good_ = readFileBytes("good.dat");
    root_ = u16At(good_, HDR_ROOT_BLOCK);
  }
  size_t at(int block, size_t offset) { return 512u + (block - 1u) * 512u + offset; }
  Outcome run(const Bytes& bytes) {
    writeFileBytes("bad.dat", bytes);
    Outcome o = exercise("bad.dat");
    expectCodesInRange(o);
    return o;
  }
  Bytes good_;
  uint16_t root_ = 0;
};

TEST_F(RecfileDamage, truncatedFilesFailWithACode) {
  for (size_t length : {size_t{0}, size_t{100}, size_t{511}, size_t{512}, size_t{700},
                        size_t{1024}, good_.size() / 2, good_.size() - 512, good_.size() - 1}) {
    SCOPED_TRACE(length);
    Outcome o = run(Bytes(good_.begin(), good_.begin() + static_cast<long>(length)));
    if (o.openError) continue;
    // Either the walk saw every record, or it failed with a code that is not
    // the ordinary end of the data.
    bool complete = o.walked == static_cast<int>(o.recordCount) && o.walkEnd == DB_END_OF_FILE;
    EXPECT_TRUE(complete || (o.walkEnd != 0 && o.walkEnd != DB_END_OF_FILE))
        << "walked " << o.walked << " of " << o.recordCount << ", ended " << o.walkEnd;
  }
}

TEST_F(RecfileDamage, namedFaultsGiveIndexCorrupted) {
  struct Poke { const char* what; size_t offset; uint16_t value; };
  const Poke pokes[] = {
      {"child past the end", at(root_, 5), 200},
      {"root is its own child", at(root_, 5), root_},
      {"count above entriesPerBlock", at(1, NODE_COUNT), 15},
      {"count zero", at(1, NODE_COUNT), 0},
      {"block not in use", at(1, NODE_STATUS), 0x30},
      {"wrong parent", at(1, NODE_PARENT), 2},
      // A climb that trusted parent links would leave the root upwards.
      {"root claims a parent", at(root_, NODE_PARENT), root_},
  };
  for (const Poke& p : pokes) {
    SCOPED_TRACE(p.what);
    Bytes b = good_;
    putU16At(b, p.offset, p.value);
    if (p.offset == at(1, NODE_STATUS)) b[p.offset] = 0x30;
    Outcome o = run(b);
    ASSERT_EQ(o.openError, 0);
    EXPECT_EQ(o.walkEnd, DB_INDEX_CORRUPT);
  }
}

TEST_F(RecfileDamage, freeListHeadInUseFailsAndLeavesTheHeader) {
  Bytes b = good_;
  putU32(b.data() + HDR_FREE_LIST_HEAD, 1);  // block 1 is a leaf in use
  writeFileBytes("bad.dat", b);
  DbFile* f = dbOpen("", "bad.dat");
  ASSERT_NE(f, nullptr);
  int16_t code = 0;
  for (int i = 100; i < 120 && !code; ++i) {  // until a split needs a block
    Bytes add = makeRecord(32, 26, key(i));
    dbAdd(f, add.data(), 0);
    code = dbError;
  }
  EXPECT_EQ(code, DB_FREE_LIST_ERROR);
  EXPECT_EQ(u32At(readFileBytes("bad.dat"), HDR_FREE_LIST_HEAD), 1u);
  abandonFile(f);
}

TEST_F(RecfileDamage, everyBytePokedStillEndsWithCodes) {
  // A small file of three blocks, each byte of header and blocks set to a
  // few hostile values in turn.
  buildFile("small.dat", "IDX,REC=32,KEY=26", keys(20));
  const Bytes small = readFileBytes("small.dat");
  for (size_t offset = 0; offset < small.size(); ++offset) {
    if (offset >= 46 && offset < 512) continue;  // reserved bytes nobody reads
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0xFF}}) {
      Bytes b = small;
      if (b[offset] == value) continue;
      b[offset] = value;
      SCOPED_TRACE("offset " + std::to_string(offset) + " value " + std::to_string(value));
      run(b);
      if (HasFailure()) return;
    }
  }
}

TEST_F(RecfileDamage, randomBytesEndWithCodes) {
  const uint32_t seed = 4242u;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Keep a plausible header part of the time so the tree code is reached.
    Bytes b(static_cast<size_t>(512 + rng() % 4096));
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(rng());
    if (round % 2 == 0) {
      std::copy(good_.begin(), good_.begin() + 46, b.begin());
      putU32(b.data() + HDR_BLOCK_COUNT, static_cast<uint32_t>((b.size() - 512) / 512));
      putU16At(b, HDR_ROOT_BLOCK, static_cast<uint16_t>(1 + rng() % 4));
      putU32(b.data() + HDR_FREE_LIST_HEAD, 0);
    }
    run(b);
    if (HasFailure()) return;
  }
}

}  // namespace
