// Block cache of one open file: the blocks read or written since the open,
// kept as they stand on disk, so that a find reads no block twice and a walk
// reads each block once.
//
// The cache holds exactly what the file holds: a block enters it from a read
// or from a write that went through whole; a write that failed drops the
// block, and a rollback empties the cache. It lives from dbOpen/dbCreate to
// dbClose and is never kept across opens, since other nodes change the file
// between them (under the caller's lock). While the file is small the whole
// of it fits; beyond CACHE_BYTES the blocks used longest ago make room, and
// the path from the root, used on every descent, stays.
//
// The header block is kept apart as the bytes last read from or written to
// disk, so that a close writes it only when it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recfile/db.h"

struct DbCachedBlock {
  DbCachedBlock* newer = nullptr;  // use order, most recent first
  DbCachedBlock* older = nullptr;
  uint16_t block = 0;
  uint16_t length = 0;  // bytes the file holds of it (short at a cut-off end)
  std::unique_ptr<uint8_t[]> data;
};

struct DbCache {
  static constexpr uint32_t CACHE_BYTES = 16u * 1024u * 1024u;
  uint16_t blockSize = 0;
  uint32_t capacity = 0;  // blocks
  uint32_t held = 0;
  std::vector<DbCachedBlock*> byNumber;  // index: block number
  DbCachedBlock* newest = nullptr;
  DbCachedBlock* oldest = nullptr;
  uint8_t diskHeader[DB_HEADER_SIZE] = {};
  bool headerKnown = false;
  ~DbCache();
};

// Makes the cache of a file whose header has been read or written; false
// (24) when memory is short.
bool dbCacheStart(DbFile* file);
// Copies a cached block into the buffer (block, length and slot set as a
// read sets them). False when the block is not cached.
bool dbCacheRead(DbFile* file, uint32_t block, DbBuffer* buffer);
// The file now holds `length` bytes of `data` as block `block` (from a read
// or a whole write); block 0 is the header.
void dbCacheStore(DbFile* file, uint32_t block, const uint8_t* data, uint16_t length);
// What the file holds of the block is no longer known (a failed write).
void dbCacheForget(DbFile* file, uint32_t block);
// Everything is unknown (a rollback wrote behind the cache's back).
void dbCacheClear(DbFile* file);
// The cached bytes of a block as on disk, or null.
const DbCachedBlock* dbCacheFind(const DbFile* file, uint32_t block);
// The header block as on disk, or null when not known.
const uint8_t* dbCacheHeader(const DbFile* file);
void dbCacheEnd(DbFile* file);
