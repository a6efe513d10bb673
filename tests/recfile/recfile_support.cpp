/*
 * Runs each test in its own scratch directory and gives it two independent views of a file.
 * buildFile goes through the library, while readFileBytes, writeFileBytes and checkTree work on
 * the raw bytes, so a fault in the library's own reading cannot hide a damaged tree. The working
 * directory, dbError and fileFaults are shared by the whole process, which is why SetUp puts them
 * in a known state. Files must be closed before TearDown leaves and drops the directory.
 */
#include "tests/recfile/recfile_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "recfile/dbio.h"
#include "tests/support/recfile_reset.h"
#include "pc/files.h"

void RecfileTest::SetUp() {
  scratchDir_ = std::make_unique<ScratchDir>(scratchTagForCurrentTest());
  scratch_ = scratchDir_->path();
  // Saved before the change, since TearDown needs a directory that outlives the scratch one.
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(scratch_);
  resetRecfileResults();
  fileFaults = FileFaults{};
}

void RecfileTest::TearDown() {
  fileFaults = FileFaults{};
  // Leaves the scratch directory before it is dropped, as some systems refuse to remove the
  // current one.
  std::filesystem::current_path(previous_);
  scratchDir_.reset();
}

// Gives up a file without dbClose, so no pending header is written and the disk keeps the state a
// failed step left. The pointer is dead afterwards.
void abandonFile(DbFile* file) {
  if (file && file->isOpen) dbOsClose(file->fileHandle);
  dbFreeFile(file);
}

Bytes readFileBytes(const char* path) {
  // Opening at the end makes tellg return the size. A missing file gives an empty result, just as
  // an empty file does.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void writeFileBytes(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first; at() throws on an offset outside the file instead of reading past it.
uint16_t u16At(const Bytes& b, size_t o) { return static_cast<uint16_t>(b.at(o) | (b.at(o + 1) << 8)); }
uint32_t u32At(const Bytes& b, size_t o) {
  return static_cast<uint32_t>(u16At(b, o)) | (static_cast<uint32_t>(u16At(b, o + 2)) << 16);
}
void putU16At(Bytes& b, size_t o, uint16_t v) {
  b.at(o) = static_cast<uint8_t>(v);
  b.at(o + 1) = static_cast<uint8_t>(v >> 8);
}

// The key is cut or zero-filled to keyLength, then come four tag bytes, low byte first, and a
// filler that depends on tag and position. With lengths 32 and 26 and tag 7, bytes 26 to 29 hold
// 7, 0, 0, 0 and the last two 221 and 222. keyLength must not exceed recordLength.
Bytes makeRecord(uint16_t recordLength, uint16_t keyLength, const std::string& key, uint32_t tag) {
  Bytes r(recordLength, 0);
  if (recordLength > 0) std::memcpy(r.data(), key.data(), std::min<size_t>(key.size(), keyLength));
  for (size_t i = keyLength; i < recordLength; ++i) {
    size_t k = i - keyLength;
    r[i] = k < 4 ? static_cast<uint8_t>(tag >> (8 * k)) : static_cast<uint8_t>(tag * 31 + k);
  }
  return r;
}

void buildFile(const char* path, const char* descriptor, const std::vector<std::string>& keys) {
  DbFile* f = dbCreate("", path, descriptor);
  ASSERT_NE(f, nullptr) << dbErrorText(dbError);
  uint32_t tag = 0;
  for (const std::string& k : keys) {
    // Tags run from 1 in the order of the keys given.
    Bytes r = makeRecord(f->info.recordLength, f->info.keyLength, k, ++tag);
    dbAdd(f, r.data(), 0);
    ASSERT_EQ(dbError, 0) << k;
  }
  dbClose(f);
  ASSERT_EQ(dbError, 0);
}

// Walks the tree, then the free list, and returns the records in tree order. An empty error means
// that every check passed; otherwise records may be incomplete.
TreeReport checkTree(const char* path) {
  TreeReport report;
  Bytes file = readFileBytes(path);
  std::ostringstream why;
  auto fail = [&](const std::string& text) {
    // Keeps the first error, since later ones are often only its consequences.
    if (report.error.empty()) report.error = text;
  };
  if (file.size() < 512) {
    fail("file shorter than its header");
    return report;
  }
  const uint32_t blockCount = u32At(file, 6);
  const uint16_t blockSize = u16At(file, 10), entrySize = u16At(file, 12);
  const uint16_t recordOffset = u16At(file, 14), recordLength = u16At(file, 16);
  const uint32_t recordCount = u32At(file, 18);
  const uint16_t perBlock = u16At(file, 22), root = u16At(file, 24), keyLength = u16At(file, 28);
  const uint32_t freeHead = u32At(file, 30);
  const bool dups = (u16At(file, 4) & DB_FLAG_DUPLICATES) != 0;
  // Multiplied in 64 bits so that a damaged header cannot wrap around to a matching size.
  if (file.size() != 512u + static_cast<uint64_t>(blockCount) * blockSize) {
    fail("file size does not match blockCount");
    return report;
  }
  auto block = [&](uint32_t n) { return file.data() + 512 + (n - 1) * blockSize; };
  // Positions run from 1 to count + 1; the last is the closing child behind the final entry.
  auto child = [&](const uint8_t* b, int pos) {
    const uint8_t* p = b + 5 + (pos - 1) * entrySize;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  };
  // Shared by the tree walk and the free list, so a block reached twice, a loop or a block in both
  // is caught.
  std::set<uint32_t> seen;
  int leafDepth = -1;
  std::function<void(uint16_t, uint16_t, int)> visit = [&](uint16_t n, uint16_t parent, int depth) {
    if (!report.error.empty()) return;
    if (n == 0 || n > blockCount || !seen.insert(n).second) {
      fail("bad or repeated block " + std::to_string(n));
      return;
    }
    const uint8_t* b = block(n);
    uint16_t count = static_cast<uint16_t>(b[3] | (b[4] << 8));
    uint16_t p = static_cast<uint16_t>(b[1] | (b[2] << 8));
    if (b[0] != 0x31) fail("tree block not in use: " + std::to_string(n));
    if (p != parent) fail("wrong parent in block " + std::to_string(n));
    if (count == 0 || count > perBlock) fail("bad count in block " + std::to_string(n));
    // Blocks other than the root stay at least half full, rounded down: 7 of 14, 6 of 13, 1 of 3.
    if (n != root && count < perBlock / 2) fail("underfull block " + std::to_string(n));
    if (!report.error.empty()) return;
    bool leaf = child(b, 1) == 0;
    for (int i = 1; i <= count + 1; ++i) {
      if ((child(b, i) == 0) != leaf) {
        fail("mixed leaf and inner pointers in block " + std::to_string(n));
        return;
      }
    }
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) fail("leaves at different depths");
    }
    for (int i = 1; i <= count; ++i) {
      // Visiting each left child before its record, and the closing child last, puts the records
      // in key order.
      if (!leaf) visit(child(b, i), n, depth + 1);
      const uint8_t* rec = b + 5 + (i - 1) * entrySize + recordOffset;
      report.records.emplace_back(rec, rec + recordLength);
    }
    if (!leaf) visit(child(b, count + 1), n, depth + 1);
  };
  if (root != 0) visit(root, 0, 1);
  if (!report.error.empty()) return report;
  report.height = leafDepth < 0 ? 0 : leafDepth;
  for (size_t i = 1; i < report.records.size(); ++i) {
    int order = std::memcmp(report.records[i - 1].data(), report.records[i].data(), keyLength);
    if (order > 0 || (order == 0 && !dups)) {
      fail("keys out of order at record " + std::to_string(i));
      return report;
    }
  }
  if (report.records.size() != recordCount) fail("recordCount differs from the tree");
  size_t freeBlocks = 0;
  for (uint32_t f = freeHead; f != 0 && report.error.empty();) {
    if (f > blockCount || !seen.insert(f).second) {
      fail("free list names a bad or used block " + std::to_string(f));
      break;
    }
    const uint8_t* b = block(f);
    if (b[0] != 0x30) fail("free block not marked free: " + std::to_string(f));
    // Larger than any 16-bit block size, so the comparison stays inside the array.
    static const uint8_t zeros[65536] = {};
    if (std::memcmp(b + 5, zeros, blockSize - 5u) != 0) fail("free block not zeroed: " + std::to_string(f));
    ++freeBlocks;
    // In a free block the next number takes four bytes, where a tree block keeps parent and count.
    f = static_cast<uint32_t>(b[1] | (b[2] << 8) | (b[3] << 16) | (b[4] << 24));
  }
  // Every block must have been seen once, in the tree or on the free list; a smaller total means
  // lost blocks.
  if (report.error.empty() && seen.size() != blockCount) fail("blocks neither in the tree nor free");
  return report;
}
