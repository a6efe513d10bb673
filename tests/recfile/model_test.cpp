// A randomized model test: adds, finds, updates, deletes and walks in both
// directions on a file and on an ordered multimap side by side, with the
// whole tree checked on disk as it goes. The seed is fixed and printed.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <random>

#include "recfile/db.h"
#include "tests/recfile/recfile_support.h"

namespace {

struct ModelCase {
  const char* name;
  const char* descriptor;
  bool duplicates;  // the file accepts equal keys
  int steps;
  int keySpace;     // distinct keys drawn from
  int checkEvery;   // full tree check every N steps
  int walkEvery;    // full walks both ways every N steps
};

// 14 entries per block (the application's file), 13 (odd) and 3 (odd, deep).
const ModelCase kCases[] = {
    {"app-every-step", "IDX ,REC=32,KEY=26,NODUPS", true, 2500, 400, 1, 25},
    {"odd13-every-step", "IDX,REC=36,KEY=26,DUPS", false, 2500, 300, 1, 25},
    {"odd3-every-step", "IDX,REC=300,KEY=8,NODUPS", true, 1500, 100, 1, 25},
    {"app-large", "IDX ,REC=32,KEY=26,NODUPS", true, 30000, 6000, 500, 1000},
    {"odd13-large", "IDX,REC=36,KEY=26,DUPS", false, 20000, 5000, 500, 1000},
    {"odd3-large", "IDX,REC=300,KEY=8,NODUPS", true, 12000, 1500, 250, 500},
};

using Model = std::multimap<std::string, Bytes>;

class RecfileModel : public RecfileTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  std::string keyText(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%07d", 'a' + n % 7, n);
    return text;
  }
  std::string modelKey(const Bytes& record) {
    return std::string(record.begin(), record.begin() + keyLength_);
  }
  std::string describe(const Bytes& r) { return keyOfText(r) + "#" + std::to_string(tagOf(r)); }
  std::string keyOfText(const Bytes& r) {
    return std::string(reinterpret_cast<const char*>(r.data()), strnlen(reinterpret_cast<const char*>(r.data()), keyLength_));
  }
  uint32_t tagOf(const Bytes& r) { return u32At(r, keyLength_); }
  Bytes out() { return Bytes(out_, out_ + recordLength_); }
  // The result of one library step: the record's description or the code.
  std::string got() { return dbError ? "error " + std::to_string(dbError) : describe(out()); }
  std::string expect(Model::iterator it) { return it == model_.end() ? "error 3" : describe(it->second); }
  Model::iterator before(Model::iterator it) {
    return it == model_.begin() ? model_.end() : std::prev(it);
  }

  void fullWalks() {
    dbFirst(file_, out_, nullptr);
    for (auto it = model_.begin(); it != model_.end(); ++it) {
      ASSERT_EQ(got(), describe(it->second));
      dbNext(file_, out_, nullptr);
    }
    ASSERT_EQ(dbError, DB_END_OF_FILE);
    dbLast(file_, out_, nullptr);
    for (auto it = model_.rbegin(); it != model_.rend(); ++it) {
      ASSERT_EQ(got(), describe(it->second));
      dbPrevious(file_, out_, nullptr);
    }
    ASSERT_EQ(dbError, DB_END_OF_FILE);
  }

  DbFile* file_ = nullptr;
  Model model_;
  uint16_t keyLength_ = 0, recordLength_ = 0;
  uint8_t out_[400] = {};
};

TEST_P(RecfileModel, fileBehavesLikeAnOrderedMultimap) {
  const ModelCase& c = GetParam();
  const uint32_t seed = 20261222u;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  file_ = dbCreate("", "model.dat", c.descriptor);
  ASSERT_NE(file_, nullptr);
  keyLength_ = file_->info.keyLength;
  recordLength_ = file_->info.recordLength;
  uint32_t nextTag = 1;
  auto randomKey = [&] { return makeRecord(keyLength_, keyLength_, keyText(static_cast<int>(rng() % c.keySpace))); };

  for (int stepNo = 1; stepNo <= c.steps; ++stepNo) {
    SCOPED_TRACE("step " + std::to_string(stepNo));
    // Grow for the first half, shrink to (nearly) nothing after it.
    const bool growing = stepNo <= c.steps / 2;
    const int roll = static_cast<int>(rng() % 100);
    const int addShare = growing ? 55 : 20;
    const int deleteShare = growing ? 15 : 60;
    if (roll < addShare) {
      Bytes key = randomKey();
      Bytes record = makeRecord(recordLength_, keyLength_, keyOfText(key), nextTag++);
      std::string k = modelKey(record);
      bool refused = !c.duplicates && model_.count(k) > 0;
      uint32_t number = dbAdd(file_, record.data(), 0);
      if (refused) {
        ASSERT_EQ(dbError, DB_DUPLICATE_KEY);
        ASSERT_EQ(number, 0u);
      } else {
        ASSERT_EQ(dbError, 0);
        model_.emplace_hint(model_.lower_bound(k), k, record);
        dbReadByNumber(file_, number, out_, nullptr);  // the number follows the record
        ASSERT_EQ(got(), describe(record));
      }
    } else if (roll < addShare + deleteShare) {
      if (model_.empty()) continue;
      Bytes key = randomKey();
      auto it = model_.lower_bound(modelKey(key));
      if (it == model_.end()) it = model_.begin();
      std::string k = it->first;
      dbFind(file_, out_, k.data(), 0);
      ASSERT_EQ(got(), describe(it->second));
      dbDelete(file_);
      ASSERT_EQ(dbError, 0);
      auto after = model_.erase(it);
      auto beforeIt = before(after);
      if (rng() % 2) {
        dbNext(file_, out_, nullptr);
        ASSERT_EQ(got(), expect(after));
      } else {
        // Slot 0 stands for the place before a block's first entry; any other
        // position names the record before the deleted one.
        bool gap = file_->currentSlot == 0;
        auto want = gap || beforeIt == model_.end() ? beforeIt : before(beforeIt);
        dbPrevious(file_, out_, nullptr);
        ASSERT_EQ(got(), expect(want)) << (gap ? "from slot 0" : "from a record");
      }
    } else if (roll < 96) {
      Bytes key = randomKey();
      auto it = model_.lower_bound(modelKey(key));
      bool present = it != model_.end() && it->first == modelKey(key);
      dbFind(file_, out_, key.data(), 0);
      if (!present) {
        ASSERT_EQ(dbError, DB_RECORD_NOT_FOUND);
        continue;
      }
      ASSERT_EQ(got(), describe(it->second));
      uint32_t number = dbRecordNumber(file_);
      ASSERT_EQ(dbError, 0);
      if (rng() % 4 == 0) {
        Bytes changed = makeRecord(recordLength_, keyLength_, keyOfText(key), nextTag++);
        dbUpdate(file_, changed.data());
        ASSERT_EQ(dbError, 0);
        it->second = changed;
        dbReadByNumber(file_, number, out_, nullptr);
        ASSERT_EQ(got(), describe(changed));
      }
      // A few steps either way from the record found.
      const bool forward = rng() % 2;
      for (int s = 0; s < 4; ++s) {
        it = forward ? (it == model_.end() ? it : std::next(it)) : before(it);
        if (forward) dbNext(file_, out_, nullptr);
        else dbPrevious(file_, out_, nullptr);
        ASSERT_EQ(got(), expect(it));
        if (it == model_.end()) break;
      }
    } else {
      // Read by a random number: a record it gives must be one of the model's.
      uint32_t number = rng() % (file_->info.blockCount * file_->info.entriesPerBlock + 2);
      dbReadByNumber(file_, number, out_, nullptr);
      if (!dbError) {
        auto range = model_.equal_range(modelKey(out()));
        bool known = false;
        for (auto r = range.first; r != range.second; ++r) known |= r->second == out();
        ASSERT_TRUE(known) << describe(out());
      } else {
        ASSERT_TRUE(dbError == DB_RECORD_DELETED || dbError == DB_END_OF_FILE) << dbError;
      }
    }
    if (stepNo % c.walkEvery == 0) {
      ASSERT_NO_FATAL_FAILURE(fullWalks());
    }
    if (stepNo % c.checkEvery == 0 || stepNo == c.steps) {
      TreeReport report = checkTree("model.dat");
      ASSERT_EQ(report.error, "");
      ASSERT_EQ(report.records.size(), model_.size());
      auto it = model_.begin();
      for (const Bytes& r : report.records) ASSERT_EQ(r, (it++)->second);
    }
  }
  ASSERT_NO_FATAL_FAILURE(fullWalks());
  dbClose(file_);
  ASSERT_EQ(dbError, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecfileModel, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModelCase>& param) {
                           std::string n = param.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
