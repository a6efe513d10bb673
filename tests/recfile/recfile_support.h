// Shared by the record-file tests: a scratch directory per test, whole-file
// byte access, records with text keys, and an independent checker of every
// structural rule of an index file, reading the bytes on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recfile/db.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;

// Runs each test in a fresh directory of its own and resets the library's
// globals and the file fault seam.
class RecfileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<ScratchDir> scratchDir_;
  std::filesystem::path scratch_;
  std::filesystem::path previous_;
};

Bytes readFileBytes(const char* path);
void writeFileBytes(const char* path, const Bytes& bytes);
uint16_t u16At(const Bytes& b, size_t offset);
uint32_t u32At(const Bytes& b, size_t offset);
void putU16At(Bytes& b, size_t offset, uint16_t v);

// A record of `recordLength` bytes: the key text zero-filled to keyLength,
// then `tag` little-endian and a pattern derived from it.
Bytes makeRecord(uint16_t recordLength, uint16_t keyLength, const std::string& key,
                 uint32_t tag = 0);

// Creates `path` with the descriptor and adds one record per key, in order.
// Leaves the file closed.
void buildFile(const char* path, const char* descriptor, const std::vector<std::string>& keys);

// Closes the file and releases the record without writing the header: leaves
// the file as a failure left it.
void abandonFile(DbFile* file);

// The structural check: header sizes, every tree block in use with the right
// parent, 1 .. entriesPerBlock entries and at least entriesPerBlock / 2 when
// not the root, all leaves at one depth, keys in order (strictly when
// duplicates are refused), recordCount, and a free list of properly zeroed
// free blocks that together with the tree accounts for every block.
struct TreeReport {
  std::string error;  // empty when the file is sound
  std::vector<Bytes> records;  // in key order
  int height = 0;
};
TreeReport checkTree(const char* path);
