// Rollback journal of the changes that write more than one block.
#include "recfile/dbjournal.h"

#include <cstring>
#include <new>

#include "recfile/dbcache.h"
#include "recfile/dbformat.h"
#include "recfile/dbinternal.h"
#include "recfile/dbio.h"

namespace {

constexpr char JOURNAL_MAGIC[8] = {'R', 'F', 'J', 'R', 'N', 'L', '0', '1'};
constexpr uint32_t JOURNAL_BLOCK_SIZE = 8;
constexpr uint32_t JOURNAL_BLOCK_COUNT = 10;
constexpr uint32_t JOURNAL_CHANGE = 16;
constexpr uint32_t JOURNAL_HEADER = 20;
constexpr uint32_t JOURNAL_RECORDS = JOURNAL_HEADER + DB_HEADER_SIZE;
constexpr uint32_t RECORD_CHANGE = 4;
constexpr uint32_t RECORD_HEAD = 8;  // block number and change number before a block's bytes

// Reads `count` bytes at `offset` of the database file; bytes past its end
// read as 0. False on a read error.
bool readOld(const DbFile* file, uint32_t offset, uint8_t* out, uint32_t count) {
  int32_t n = dbOsReadAt(file->fileHandle, offset, out, count);
  if (n < 0) return false;
  std::memset(out + n, 0, count - static_cast<uint32_t>(n));
  return true;
}

bool writeAll(int16_t handle, uint32_t offset, const uint8_t* bytes, uint32_t count) {
  return dbOsWriteAt(handle, offset, bytes, count) == static_cast<int32_t>(count);
}

uint32_t fileLength(uint32_t blockCount, uint16_t blockSize) {
  return static_cast<uint32_t>(blockOffset(blockCount + 1u, blockSize));
}

bool alreadySaved(const DbJournal* j, uint32_t block) {
  for (uint16_t b : j->savedBlocks)
    if (b == block) return true;
  return false;
}

// Appends to `pending` what the journal needs before `block` is written.
bool collect(DbFile* file, DbJournal* j, uint32_t block, std::vector<uint8_t>& pending) {
  const uint16_t size = j->info.blockSize;
  if (j->length == 0) {
    pending.resize(JOURNAL_RECORDS);
    std::memcpy(pending.data(), JOURNAL_MAGIC, sizeof JOURNAL_MAGIC);
    putU16(pending.data() + JOURNAL_BLOCK_SIZE, size);
    putU32(pending.data() + JOURNAL_BLOCK_COUNT, j->info.blockCount);
    putU32(pending.data() + JOURNAL_CHANGE, j->change);
    if (const uint8_t* onDisk = dbCacheHeader(file))
      std::memcpy(pending.data() + JOURNAL_HEADER, onDisk, DB_HEADER_SIZE);
    else if (!readOld(file, 0, pending.data() + JOURNAL_HEADER, DB_HEADER_SIZE))
      return false;
    std::memcpy(j->diskHeader, pending.data() + JOURNAL_HEADER, DB_HEADER_SIZE);
  }
  // The header is in the journal's own header; blocks the change appended
  // go when the file is cut back.
  if (block == 0 || block > j->info.blockCount || alreadySaved(j, block)) return true;
  size_t at = pending.size();
  pending.resize(at + RECORD_HEAD + size);
  putU32(pending.data() + at, block);
  putU32(pending.data() + at + RECORD_CHANGE, j->change);
  uint8_t* bytes = pending.data() + at + RECORD_HEAD;
  if (const DbCachedBlock* cached = dbCacheFind(file, block))
    std::memcpy(bytes, cached->data.get(), size);
  else if (!readOld(file, static_cast<uint32_t>(blockOffset(block, size)), bytes, size))
    return false;
  j->savedBlocks.push_back(static_cast<uint16_t>(block));
  j->savedBytes.insert(j->savedBytes.end(), bytes, bytes + size);
  return true;
}

void forget(DbJournal* j) {
  j->length = 0;
  j->savedBlocks.clear();
  j->savedBytes.clear();
}

// Marks the journal empty once the file holds no half-made change: its magic
// is cleared (cheaper than cutting the file). What the bytes after it still
// hold belongs to an earlier change number and is never played back.
bool empty(DbJournal* j) {
  static const uint8_t cleared[sizeof JOURNAL_MAGIC] = {};
  if (j->length != 0 && !writeAll(j->handle, 0, cleared, sizeof cleared)) return false;
  forget(j);
  return true;
}

}  // namespace

std::string dbJournalPath(const char* path) { return std::string(path) + ".jnl"; }

void dbRemoveJournal(const char* path) {
  try {
    dbOsRemove(dbJournalPath(path).c_str());
  } catch (const std::bad_alloc&) {
    // Nothing to remove can be named without memory; create fails later.
  }
}

bool dbBeginChange(DbFile* file) {
  if (file->readOnly) {
    dbError = DB_WRITE_ERROR;  // opened for reading only: no journal, no write
    return false;
  }
  DbJournal* j = file->journal;
  if (!j) {
    j = new (std::nothrow) DbJournal();
    if (!j) {
      dbError = DB_NO_MEMORY;
      return false;
    }
    try {
      j->path = dbJournalPath(file->path);
    } catch (const std::bad_alloc&) {
      delete j;
      dbError = DB_NO_MEMORY;
      return false;
    }
    file->journal = j;
  }
  if (j->stuck) {
    dbError = DB_WRITE_ERROR;
    return false;
  }
  j->active = true;
  j->change += 1;
  j->info = file->info;
  std::memcpy(j->header, file->header->data, DB_HEADER_SIZE);
  j->currentBlock = file->currentBlock;
  j->currentSlot = file->currentSlot;
  forget(j);
  return true;
}

bool dbJournalBlock(DbFile* file, uint32_t block) {
  DbJournal* j = file->journal;
  if (!j) return true;
  if (j->stuck) {
    dbError = DB_WRITE_ERROR;
    return false;
  }
  if (!j->active) return true;
  try {
    j->pending.clear();
    if (!collect(file, j, block, j->pending)) {
      dbError = DB_READ_ERROR;
      return false;
    }
  } catch (const std::bad_alloc&) {
    dbError = DB_NO_MEMORY;
    return false;
  }
  if (j->pending.empty()) return true;
  if (j->handle < 0) j->handle = dbOsCreate(j->path.c_str(), true);
  uint32_t count = static_cast<uint32_t>(j->pending.size());
  if (j->handle < 0 || !writeAll(j->handle, j->length, j->pending.data(), count)) {
    // What the journal could not keep must not be overwritten.
    if (j->length == 0) forget(j);
    dbError = DB_WRITE_ERROR;
    return false;
  }
  j->length += count;
  return true;
}

void dbEndChange(DbFile* file) {
  DbJournal* j = file->journal;
  if (!j || !j->active) return;
  j->active = false;
  if (!dbError) {
    if (empty(j)) return;
    // Still in the journal, the change would be undone at the next open
    // after being reported as made: undo it now and report it.
    dbError = DB_WRITE_ERROR;
  }
  const int16_t code = dbError;
  if (j->length != 0) {
    const uint16_t size = j->info.blockSize;
    bool ok = true;
    for (size_t i = 0; i < j->savedBlocks.size() && ok; ++i)
      ok = writeAll(file->fileHandle, static_cast<uint32_t>(blockOffset(j->savedBlocks[i], size)),
                    j->savedBytes.data() + i * size, size);
    ok = ok && writeAll(file->fileHandle, 0, j->diskHeader, DB_HEADER_SIZE);
    if (ok && file->info.blockCount > j->info.blockCount)
      ok = dbOsTruncate(file->fileHandle, fileLength(j->info.blockCount, size));
    dbCacheClear(file);  // the old bytes went round the cache
    if (ok) {
      // Left in the journal, the old bytes would only be written again.
      if (!empty(j)) {
        j->stuck = true;
        forget(j);
      }
      dbCacheStore(file, 0, j->diskHeader, DB_HEADER_SIZE);
    } else {
      j->stuck = true;  // the next open finds the change in the journal
    }
  }
  file->info = j->info;
  std::memcpy(file->header->data, j->header, DB_HEADER_SIZE);
  file->currentBlock = j->currentBlock;
  file->currentSlot = j->currentSlot;
  dbError = code;
}

bool dbRecoverJournal(DbFile* file) {
  std::string path;
  std::vector<uint8_t> record;
  try {
    path = dbJournalPath(file->path);
    record.resize(JOURNAL_RECORDS);
  } catch (const std::bad_alloc&) {
    dbError = DB_NO_MEMORY;
    return false;
  }
  // Always made under this very spelling: looking for it costs no directory
  // scan at every open.
  int16_t handle = dbOsOpen(path.c_str(), true);
  if (handle < 0) return true;
  int32_t n = dbOsReadAt(handle, 0, record.data(), JOURNAL_RECORDS);
  if (n < 0) {
    dbOsClose(handle);
    dbError = DB_READ_ERROR;
    return false;
  }
  static const uint8_t cleared[sizeof JOURNAL_MAGIC] = {};
  const bool emptied = static_cast<uint32_t>(n) >= sizeof cleared &&
                       std::memcmp(record.data(), cleared, sizeof cleared) == 0;
  if (static_cast<uint32_t>(n) == JOURNAL_RECORDS && !emptied) {
    // A whole journal header: the change may have written blocks.
    const uint16_t size = getU16(record.data() + JOURNAL_BLOCK_SIZE);
    const uint32_t oldCount = getU32(record.data() + JOURNAL_BLOCK_COUNT);
    const uint32_t change = getU32(record.data() + JOURNAL_CHANGE);
    if (std::memcmp(record.data(), JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0 || size == 0 ||
        size % 512 != 0 || oldCount > DB_MAX_BLOCKS) {
      dbOsClose(handle);
      dbError = DB_INVALID_HEADER;  // not a journal this library wrote
      return false;
    }
    uint8_t header[DB_HEADER_SIZE];
    std::memcpy(header, record.data() + JOURNAL_HEADER, DB_HEADER_SIZE);
    try {
      record.resize(RECORD_HEAD + size);
    } catch (const std::bad_alloc&) {
      dbOsClose(handle);
      dbError = DB_NO_MEMORY;
      return false;
    }
    bool ok = true;
    for (uint64_t at = JOURNAL_RECORDS; ok && at <= 0x7FFFFFFFu; at += record.size()) {
      n = dbOsReadAt(handle, static_cast<uint32_t>(at), record.data(),
                     static_cast<uint32_t>(record.size()));
      if (n != static_cast<int32_t>(record.size())) break;  // the end, or a record cut short
      uint32_t block = getU32(record.data());
      if (getU32(record.data() + RECORD_CHANGE) != change) break;  // an earlier change's
      if (block == 0 || block > oldCount) break;
      ok = writeAll(file->fileHandle, static_cast<uint32_t>(blockOffset(block, size)),
                    record.data() + RECORD_HEAD, size);
    }
    ok = ok && writeAll(file->fileHandle, 0, header, DB_HEADER_SIZE);
    if (ok && dbOsSize(file->fileHandle) > fileLength(oldCount, size))
      ok = dbOsTruncate(file->fileHandle, fileLength(oldCount, size));
    if (!ok) {
      dbOsClose(handle);
      dbError = DB_WRITE_ERROR;  // the journal stays for the next try
      return false;
    }
  }
  // Emptied, or shorter than its header: killed before the change wrote anything.
  dbOsClose(handle);
  dbOsRemove(path.c_str());
  return true;
}

void dbCloseJournal(DbFile* file) {
  DbJournal* j = file->journal;
  if (!j) return;
  if (j->handle >= 0) {
    dbOsClose(j->handle);
    if (!j->stuck) dbOsRemove(j->path.c_str());
  }
  delete j;
  file->journal = nullptr;
}
