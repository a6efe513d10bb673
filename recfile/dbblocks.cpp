// Buffers, block transfers, the free list and the attribute area.
#include <cstring>
#include <new>

#include "recfile/db.h"
#include "recfile/dbformat.h"
#include "recfile/dbinternal.h"
#include "recfile/dbcache.h"
#include "recfile/dbio.h"
#include "recfile/dbjournal.h"

// Moves blocks between the file and memory buffers, translates the header and keeps the list of
// free blocks. The header fields live decoded in `file->info`; changes there reach the disk only
// when dbWriteHeader encodes them. A read tries the cache before the disk and fills the cache
// afterwards; a write passes the journal first, then the disk, then the cache. Allocation pops the
// free list, extending the file when the list is empty, and freeing pushes onto it. Outcomes are
// left in `dbError`, which most steps clear on entry, so callers test it after each call.
DbHeader dbDecodeHeader(const uint8_t* b) {
  DbHeader h;
  h.version = getU16(b + HDR_VERSION);
  h.typeCode = getU16(b + HDR_TYPE_CODE);
  h.flags = getU16(b + HDR_FLAGS);
  h.blockCount = getU32(b + HDR_BLOCK_COUNT);
  h.blockSize = getU16(b + HDR_BLOCK_SIZE);
  h.entrySize = getU16(b + HDR_ENTRY_SIZE);
  h.recordOffset = getU16(b + HDR_RECORD_OFFSET);
  h.recordLength = getU16(b + HDR_RECORD_LENGTH);
  h.recordCount = getU32(b + HDR_RECORD_COUNT);
  h.entriesPerBlock = getU16(b + HDR_ENTRIES_PER_BLOCK);
  h.rootBlock = getU16(b + HDR_ROOT_BLOCK);
  h.base = getU16(b + HDR_BASE);
  h.keyLength = getU16(b + HDR_KEY_LENGTH);
  h.freeListHead = getU32(b + HDR_FREE_LIST_HEAD);
  h.attributeLength = getU16(b + HDR_ATTRIBUTE_LENGTH);
  h.oLinks = getU16(b + HDR_O_LINKS);
  h.mLinks = getU16(b + HDR_M_LINKS);
  h.kLinks = getU16(b + HDR_K_LINKS);
  return h;
}

// Must mirror dbDecodeHeader field for field and width for width. Bytes outside these fields keep
// what the buffer already held, which is how the attribute area survives a header write.
void dbEncodeHeader(const DbHeader& h, uint8_t* b) {
  putU16(b + HDR_VERSION, h.version);
  putU16(b + HDR_TYPE_CODE, h.typeCode);
  putU16(b + HDR_FLAGS, h.flags);
  putU32(b + HDR_BLOCK_COUNT, h.blockCount);
  putU16(b + HDR_BLOCK_SIZE, h.blockSize);
  putU16(b + HDR_ENTRY_SIZE, h.entrySize);
  putU16(b + HDR_RECORD_OFFSET, h.recordOffset);
  putU16(b + HDR_RECORD_LENGTH, h.recordLength);
  putU32(b + HDR_RECORD_COUNT, h.recordCount);
  putU16(b + HDR_ENTRIES_PER_BLOCK, h.entriesPerBlock);
  putU16(b + HDR_ROOT_BLOCK, h.rootBlock);
  putU16(b + HDR_BASE, h.base);
  putU16(b + HDR_KEY_LENGTH, h.keyLength);
  putU32(b + HDR_FREE_LIST_HEAD, h.freeListHead);
  putU16(b + HDR_ATTRIBUTE_LENGTH, h.attributeLength);
  putU16(b + HDR_O_LINKS, h.oLinks);
  putU16(b + HDR_M_LINKS, h.mLinks);
  putU16(b + HDR_K_LINKS, h.kLinks);
}

DbBuffer* dbNewBuffer(uint16_t size, uint32_t capacity) {
  DbBuffer* buffer = new (std::nothrow) DbBuffer();
  if (!buffer) {
    dbError = DB_NO_MEMORY;
    return nullptr;
  }
  if (size != 0) {
    // The capacity is never below the read size: size 512 with capacity 0 gives 512 bytes, with
    // capacity 600 it gives 600. The spare bytes lie past what a read fills.
    if (capacity < size) capacity = size;
    buffer->data = new (std::nothrow) uint8_t[capacity]();
    if (!buffer->data) {
      delete buffer;
      dbError = DB_NO_MEMORY;
      return nullptr;
    }
    buffer->readSize = size;
    buffer->capacity = capacity;
  }
  return buffer;
}

DbBuffer* dbFreeBuffer(DbBuffer* buffer) {
  if (!buffer) return nullptr;
  DbBuffer* next = buffer->nextBuffer;
  // Neighbours are joined around the buffer before it goes, so a list stays whole; the returned
  // link lets a caller free a chain in a loop.
  if (buffer->prevBuffer) buffer->prevBuffer->nextBuffer = buffer->nextBuffer;
  if (buffer->nextBuffer) buffer->nextBuffer->prevBuffer = buffer->prevBuffer;
  delete[] buffer->data;
  delete buffer;
  return next;
}

void dbCheckFile(DbFile* file) {
  // Clears any earlier error, so this has to run before the work it guards and not after it.
  dbError = DB_NO_ERROR;
  if (!file || !file->isOpen) {
    dbError = DB_NOT_OPEN;
  } else if (!file->header || !file->nodeA) {
    dbError = DB_BUFFER_ERROR;
  } else if (file->info.typeCode == DB_TYPE_IDX && (!file->nodeB || !file->nodeC)) {
    dbError = DB_BUFFER_ERROR;
  }
}

bool dbCheckIndexFile(DbFile* file) {
  dbCheckFile(file);
  if (dbError) return false;
  if (file->info.typeCode != DB_TYPE_IDX) {
    dbError = DB_INVALID_REQUEST;
    return false;
  }
  return true;
}

// Offset of a block, or false when a 32-bit file position cannot reach it
// (also every block number above 16 bits, which no tree can name).
static bool offsetOf(const DbFile* file, uint32_t block, uint32_t& offset) {
  if (block > DB_MAX_BLOCKS) return false;
  uint64_t at = blockOffset(block, file->info.blockSize);
  if (at > 0x7FFFFFFFu) return false;
  offset = static_cast<uint32_t>(at);
  return true;
}

int32_t dbReadBlock(DbFile* file, uint32_t block, DbBuffer* buffer) {
  dbError = DB_NO_ERROR;
  if (!file || !file->isOpen) {
    dbError = DB_NOT_OPEN;
    return 0;
  }
  if (!buffer || !buffer->data) {
    dbError = DB_BUFFER_ERROR;
    return 0;
  }
  // The buffer gives up its old block before anything can fail. After a failed read it names block
  // 0 with length 0, not a block whose bytes it may no longer hold.
  buffer->block = 0;
  buffer->length = 0;
  buffer->slot = 0;
  uint32_t offset = 0;
  if (!offsetOf(file, block, offset)) {
    dbError = DB_INVALID_BLOCK;
    return 0;
  }
  // The header is never served from the cache; block 0 goes to the disk each time.
  if (block != 0 && dbCacheRead(file, block, buffer)) return buffer->length;
  int32_t n = dbOsReadAt(file->fileHandle, offset, buffer->data, buffer->readSize);
  if (n < 0) {
    dbError = DB_READ_ERROR;
    return 0;
  }
  if (n == 0) {
    dbError = DB_END_OF_FILE;
    return 0;
  }
  // A short read is accepted; what lies past it must not be a stale block.
  std::memset(buffer->data + n, 0, buffer->readSize - static_cast<uint32_t>(n));
  buffer->block = static_cast<uint16_t>(block);
  buffer->length = static_cast<uint16_t>(n);
  // Only a buffer that asks for a whole block may fill the cache; a smaller one would store a cut
  // block that later reads take for the full one.
  if (block != 0 && buffer->readSize == file->info.blockSize)
    dbCacheStore(file, block, buffer->data, buffer->length);
  return n;
}

void dbWriteBlock(DbFile* file, DbBuffer* buffer) {
  dbError = DB_NO_ERROR;
  if (!file || !file->isOpen) {
    dbError = DB_NOT_OPEN;
    return;
  }
  if (!buffer || !buffer->data) {
    dbError = DB_BUFFER_ERROR;
    return;
  }
  if (buffer->length == 0) {
    dbError = DB_INVALID_BLOCK_SIZE;
    return;
  }
  uint32_t offset = 0;
  if (!offsetOf(file, buffer->block, offset)) {
    dbError = DB_INVALID_BLOCK;
    return;
  }
  // The journal comes before the overwrite, since it needs the block's old content to undo the
  // change. When it refuses, the file is not touched.
  if (!dbJournalBlock(file, buffer->block)) return;
  int32_t n = dbOsWriteAt(file->fileHandle, offset, buffer->data, buffer->length);
  if (n != buffer->length) {
    dbError = DB_WRITE_ERROR;
    // After a failed or partial write the disk content is unknown, so the cached copy is dropped
    // and the next read goes to the disk.
    dbCacheForget(file, buffer->block);
    return;
  }
  dbCacheStore(file, buffer->block, buffer->data, buffer->length);
}

void dbWriteHeader(DbFile* file) {
  dbError = DB_NO_ERROR;
  if (!file || !file->header || !file->header->data) {
    dbError = file ? DB_BUFFER_ERROR : DB_NOT_OPEN;
    return;
  }
  dbEncodeHeader(file->info, file->header->data);
  // Block and length are set each time so that the write covers the full 512 bytes at the start of
  // the file.
  file->header->block = 0;
  file->header->length = DB_HEADER_SIZE;
  dbWriteBlock(file, file->header);
}

// Reads a tree node and accepts it only if it is whole, in use and holds 1 to entriesPerBlock
// entries. With 20 entries per block, a count of 0 or 21 is corruption. On a refusal the buffer
// names block 0, so it cannot pass for a loaded node.
bool dbReadNode(DbFile* file, uint32_t block, DbBuffer* buffer) {
  if (block == 0 || block > file->info.blockCount) {
    dbError = DB_INDEX_CORRUPT;
    return false;
  }
  int32_t n = dbReadBlock(file, block, buffer);
  if (dbError == DB_END_OF_FILE || (!dbError && n < file->info.blockSize)) {
    // The header promises the block; a truncated file does not hold it.
    dbError = DB_INDEX_CORRUPT;
    buffer->block = 0;
    return false;
  }
  if (dbError) return false;
  uint16_t count = nodeCount(buffer);
  if (buffer->data[NODE_STATUS] != BLOCK_IN_USE || count == 0 ||
      count > file->info.entriesPerBlock) {
    dbError = DB_INDEX_CORRUPT;
    buffer->block = 0;
    return false;
  }
  return true;
}

void dbExtendFile(DbFile* file) {
  dbError = DB_NO_ERROR;
  DbHeader& h = file->info;
  if (h.blockCount >= DB_MAX_BLOCKS) {
    dbError = DB_INVALID_BLOCK;
    return;
  }
  h.blockCount += 1;
  // nodeA serves as scratch space here: whatever node it held is overwritten, so a caller must
  // have written or copied it before.
  DbBuffer* node = file->nodeA;
  node->block = static_cast<uint16_t>(h.blockCount);
  node->length = h.blockSize;
  std::memset(node->data, 0, h.blockSize);
  if (h.typeCode == DB_TYPE_IDX) {
    node->data[NODE_STATUS] = BLOCK_FREE;
    // The new block goes to the front of the list. With 7 blocks and an empty list, block 8 is
    // written with next link 0 and the head becomes 8.
    putU32(node->data + FREE_NEXT, h.freeListHead);
    h.freeListHead = h.blockCount;
  }
  // The header reaches the disk at the end of the add that needed the block;
  // until then the journal holds the old one.
  dbWriteBlock(file, node);
}

void dbAllocBlock(DbFile* file, DbBuffer* buffer) {
  dbError = DB_NO_ERROR;
  DbHeader& h = file->info;
  if (h.freeListHead == 0) {
    dbExtendFile(file);
    if (dbError) return;
  }
  if (h.freeListHead > h.blockCount) {
    dbError = DB_FREE_LIST_ERROR;
    return;
  }
  // Reading comes after a possible extension, so the buffer may be nodeA itself; it is simply
  // filled again.
  int32_t n = dbReadBlock(file, h.freeListHead, buffer);
  if (dbError) return;
  if (n < h.blockSize) {
    // A truncated file: the block cannot be a whole free block.
    buffer->block = 0;
    dbError = DB_FREE_LIST_ERROR;
    return;
  }
  buffer->slot = 1;
  if (buffer->data[NODE_STATUS] != BLOCK_FREE) {
    dbError = DB_FREE_LIST_ERROR;
    return;
  }
  // The block is marked in use in memory only. The caller has to write both it and the header, or
  // the disk still shows it as free.
  buffer->data[NODE_STATUS] = BLOCK_IN_USE;
  // The next link is taken out before the clearing below wipes bytes 1 to 4.
  h.freeListHead = getU32(buffer->data + FREE_NEXT);
  if (h.typeCode == DB_TYPE_IDX) {
    // Root 0 means an empty tree, so the first block allocated becomes its root.
    if (h.rootBlock == 0) h.rootBlock = buffer->block;
    std::memset(buffer->data + 1, 0, 4);
  }
}

// Last freed is first reused: freeing 5 and then 9 leaves the head at 9, linked to 5. The new head
// is only in `info` until the header is written. dbWriteBlock sends `buffer->length` bytes, so the
// length must still be that of the whole block.
void dbFreeBlock(DbFile* file, DbBuffer* buffer) {
  dbError = DB_NO_ERROR;
  DbHeader& h = file->info;
  if (h.typeCode == DB_TYPE_IDX) {
    std::memset(buffer->data, 0, h.blockSize);
    buffer->data[NODE_STATUS] = BLOCK_FREE;
    putU32(buffer->data + FREE_NEXT, h.freeListHead);
    h.freeListHead = buffer->block;
  }
  dbWriteBlock(file, buffer);
}

void dbGetAttributes(DbFile* file, void* out) {
  dbCheckFile(file);
  if (dbError) return;
  uint16_t n = file->info.attributeLength;
  // `out` must have room for attributeLength bytes; with length 0 it is not touched.
  if (n > 0) std::memcpy(out, file->header->data + DB_ATTRIBUTE_OFFSET, n);
}

void dbPutAttributes(DbFile* file, const void* in) {
  dbCheckFile(file);
  if (dbError) return;
  uint16_t n = file->info.attributeLength;
  if (n > 0) std::memcpy(file->header->data + DB_ATTRIBUTE_OFFSET, in, n);
  // The header is written even when there are no attributes to copy, which also saves other
  // pending changes in `info`.
  dbWriteHeader(file);
}

void* copyBytes(void* destination, const void* source, uint16_t count) {
  return std::memmove(destination, source, count);
}
