// libFuzzer target: the input as a program of record-file operations (add,
// find, update, delete, walks both ways, close and reopen) on a new file,
// checked step by step against an ordered map. Two shapes: three entries a
// block (a split or merge every few operations) and thirteen, an odd count.
// Invariants: every operation gives exactly the model's answer, a walk gives
// the model's records in order, and the file always reopens.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "recfile/db.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Shape {
  const char* descriptor;
  uint16_t recordLength, keyLength;
};
// Both refuse a second record of a key ("DUPS" is the flag that refuses them).
const Shape SHAPES[] = {{"IDX,REC=300,KEY=8,DUPS", 300, 8}, {"IDX,REC=36,KEY=26,DUPS", 36, 26}};

std::string keyOf(uint8_t k, uint16_t keyLength) {
  std::string key(keyLength, '\0');
  std::snprintf(key.data(), keyLength, "k%03u", static_cast<unsigned>(k));
  return key;
}

std::string recordOf(const std::string& key, uint16_t recordLength, uint32_t tag) {
  std::string r(recordLength, '\0');
  std::memcpy(r.data(), key.data(), key.size());
  for (size_t i = key.size(); i < r.size(); ++i) r[i] = static_cast<char>('a' + (tag + i) % 26);
  return r;
}

void walk(DbFile* f, const std::map<std::string, std::string>& model, uint16_t recordLength, bool forward) {
  std::string out(recordLength, '\0');
  if (forward) dbFirst(f, out.data(), nullptr);
  else dbLast(f, out.data(), nullptr);
  auto check = [&](const std::string& expected) {
    fuzzCheck(dbError == 0, "walk step");
    fuzzCheck(out == expected, "walk gives the model's record");
  };
  if (forward) {
    for (auto it = model.begin(); it != model.end(); ++it) {
      check(it->second);
      dbNext(f, out.data(), nullptr);
    }
  } else {
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
      check(it->second);
      dbPrevious(f, out.data(), nullptr);
    }
  }
  fuzzCheck(dbError == DB_END_OF_FILE || (model.empty() && dbError != 0), "walk ends with the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  enterScratchFolder();
  const Shape& shape = SHAPES[data[0] % 2];
  std::remove("model.dat");
  DbFile* f = dbCreate("", "model.dat", shape.descriptor);
  fuzzCheck(f != nullptr, "create");
  std::map<std::string, std::string> model;
  std::string out(shape.recordLength, '\0');
  uint32_t tag = 0;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const uint8_t op = data[i] % 8;
    const std::string key = keyOf(data[i + 1], shape.keyLength);
    auto it = model.find(key);
    switch (op) {
      case 0:
      case 1: {  // add
        std::string r = recordOf(key, shape.recordLength, ++tag);
        uint32_t number = dbAdd(f, r.data(), 0);
        if (it != model.end()) {
          fuzzCheck(dbError == DB_DUPLICATE_KEY && number == 0, "duplicate refused");
        } else {
          fuzzCheck(dbError == 0 && number != 0, "add");
          model.emplace(key, r);
          dbReadByNumber(f, number, out.data(), nullptr);
          fuzzCheck(dbError == 0 && out == r, "the number names the record added");
        }
        break;
      }
      case 2: {  // find
        dbFind(f, out.data(), key.data(), 0);
        if (it == model.end()) {
          fuzzCheck(dbError == DB_RECORD_NOT_FOUND, "find of a missing key");
        } else {
          fuzzCheck(dbError == 0 && out == it->second, "find");
        }
        break;
      }
      case 3: {  // update
        dbFind(f, out.data(), key.data(), 0);
        if (it == model.end()) break;
        std::string r = recordOf(key, shape.recordLength, ++tag);
        dbUpdate(f, r.data());
        fuzzCheck(dbError == 0, "update");
        it->second = r;
        break;
      }
      case 4:
      case 5: {  // delete, then one step on
        dbFind(f, out.data(), key.data(), 0);
        if (it == model.end()) break;
        dbDelete(f);
        fuzzCheck(dbError == 0, "delete");
        auto next = model.erase(it);
        dbNext(f, out.data(), nullptr);
        if (next == model.end()) fuzzCheck(dbError == DB_END_OF_FILE, "next after the last deleted");
        else fuzzCheck(dbError == 0 && out == next->second, "next after a delete");
        break;
      }
      case 6:
        walk(f, model, shape.recordLength, data[i + 1] & 1);
        break;
      case 7:  // close and reopen
        dbClose(f);
        fuzzCheck(dbError == 0, "close");
        f = dbOpen("", "model.dat");
        fuzzCheck(f != nullptr && dbError == 0, "reopen");
        break;
    }
  }
  walk(f, model, shape.recordLength, true);
  walk(f, model, shape.recordLength, false);
  dbClose(f);
  fuzzCheck(dbError == 0, "final close");
  f = dbOpen("", "model.dat");
  fuzzCheck(f != nullptr, "final reopen");
  walk(f, model, shape.recordLength, true);
  dbClose(f);
  return 0;
}
