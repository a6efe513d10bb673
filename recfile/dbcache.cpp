// Block cache of one open file.
#include "recfile/dbcache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Descents never go deeper than DB_MAX_DEPTH; a few more blocks keep the
// siblings and children of a rebalance beside the path.
constexpr uint32_t MIN_CAPACITY = DB_MAX_DEPTH + 8;

void unlink(DbCache* c, DbCachedBlock* e) {
  (e->newer ? e->newer->older : c->newest) = e->older;
  (e->older ? e->older->newer : c->oldest) = e->newer;
  e->newer = e->older = nullptr;
}

// Expects an entry that is not in the list: a new one, or one that unlink has just taken out.
void pushNewest(DbCache* c, DbCachedBlock* e) {
  e->older = c->newest;
  e->newer = nullptr;
  if (c->newest) c->newest->newer = e;
  c->newest = e;
  if (!c->oldest) c->oldest = e;
}

// The table slot is cleared before the delete because byNumber holds plain pointers, and a later
// entryOf would otherwise return freed memory.
void drop(DbCache* c, DbCachedBlock* e) {
  unlink(c, e);
  c->byNumber[e->block] = nullptr;
  --c->held;
  delete e;
}

// Null also covers a block past the end of byNumber, which grows only as far as the highest block
// stored.
DbCachedBlock* entryOf(const DbFile* file, uint32_t block) {
  const DbCache* c = file->cache;
  if (!c || block == 0 || block >= c->byNumber.size()) return nullptr;
  return c->byNumber[block];
}

}  // namespace

// The use-order list reaches every held entry once, so it drives the release; the link is read
// before its entry is deleted.
DbCache::~DbCache() {
  for (DbCachedBlock* e = newest; e;) {
    DbCachedBlock* older = e->older;
    delete e;
    e = older;
  }
}

bool dbCacheStart(DbFile* file) {
  if (file->cache) return true;
  DbCache* c = new (std::nothrow) DbCache();
  if (!c) {
    dbError = DB_NO_MEMORY;
    return false;
  }
  c->blockSize = file->info.blockSize;
  // The inner max avoids a division by zero. With 512-byte blocks the quotient is 16777216 / 512 =
  // 32768 blocks.
  c->capacity = std::max<uint32_t>(MIN_CAPACITY, DbCache::CACHE_BYTES / std::max<uint16_t>(c->blockSize, 1));
  file->cache = c;
  return true;
}

void dbCacheEnd(DbFile* file) {
  delete file->cache;
  file->cache = nullptr;
}

bool dbCacheRead(DbFile* file, uint32_t block, DbBuffer* buffer) {
  DbCachedBlock* e = entryOf(file, block);
  if (!e || buffer->readSize != file->cache->blockSize) return false;
  DbCache* c = file->cache;
  if (c->newest != e) {
    unlink(c, e);
    pushNewest(c, e);
  }
  // Copies a full block even when length is shorter, since dbCacheStore zeroed the rest.
  std::memcpy(buffer->data, e->data.get(), c->blockSize);
  buffer->block = e->block;
  buffer->length = e->length;
  buffer->slot = 0;
  return true;
}

void dbCacheStore(DbFile* file, uint32_t block, const uint8_t* data, uint16_t length) {
  DbCache* c = file->cache;
  if (!c) return;
  if (block == 0) {
    std::memcpy(c->diskHeader, data, std::min<uint16_t>(length, DB_HEADER_SIZE));
    // A header of any other length is copied but stays unknown, so dbCacheHeader returns null.
    c->headerKnown = length == DB_HEADER_SIZE;
    return;
  }
  if (block > DB_MAX_BLOCKS) return;
  const uint16_t size = c->blockSize;
  length = std::min(length, size);
  DbCachedBlock* e = entryOf(file, block);
  if (!e) {
    try {
      // All that can throw happens before the entry is linked or another evicted, so running out
      // of memory leaves the held blocks as they were.
      std::unique_ptr<DbCachedBlock> fresh(new DbCachedBlock());
      fresh->data.reset(new uint8_t[size]);
      if (c->byNumber.size() <= block) c->byNumber.resize(block + 1u, nullptr);
      e = fresh.release();
    } catch (const std::bad_alloc&) {
      return;  // not caching a block only costs a read later
    }
    // Capacity is at least MIN_CAPACITY, so a full cache has an oldest entry to drop.
    if (c->held >= c->capacity) drop(c, c->oldest);
    e->block = static_cast<uint16_t>(block);
    c->byNumber[block] = e;
    ++c->held;
    pushNewest(c, e);
  } else if (c->newest != e) {
    unlink(c, e);
    pushNewest(c, e);
  }
  std::memcpy(e->data.get(), data, length);
  // Clears what a new allocation or a longer earlier version left there: 100 bytes of a 512-byte
  // block leave 412 to zero.
  std::memset(e->data.get() + length, 0, size - length);
  e->length = length;
}

void dbCacheForget(DbFile* file, uint32_t block) {
  DbCache* c = file->cache;
  if (!c) return;
  if (block == 0) {
    c->headerKnown = false;
    return;
  }
  if (DbCachedBlock* e = entryOf(file, block)) drop(c, e);
}

void dbCacheClear(DbFile* file) {
  DbCache* c = file->cache;
  if (!c) return;
  while (c->newest) drop(c, c->newest);
  c->headerKnown = false;
}

// A lookup here does not count as a use, so the eviction order stays unchanged.
const DbCachedBlock* dbCacheFind(const DbFile* file, uint32_t block) { return entryOf(file, block); }

const uint8_t* dbCacheHeader(const DbFile* file) {
  return file->cache && file->cache->headerKnown ? file->cache->diskHeader : nullptr;
}
