// Search, insertion with splitting, record numbers, read by number, update.
//
// Buffer roles during an add: the search leaves the leaf in nodeA; a split
// moves the full block L to nodeB, takes the new right half R and then the
// parent P into nodeA, and uses nodeC for the children whose parent changes.
// The loop climbs while P overflows.
#include <cstring>

#include "recfile/db.h"
#include "recfile/dbinternal.h"
#include "recfile/dbjournal.h"

uint32_t dbFoundBlock = 0;
uint16_t dbFoundSlot = 0;
uint32_t dbAddedBlock = 0;
uint16_t dbAddedSlot = 0;

namespace {

// Entry counts of the blocks the last search passed, root first: an add
// learns from them how many blocks its splits will take.
uint16_t pathCounts[DB_MAX_DEPTH];
int pathDepth = 0;

uint16_t keyLengthInUse(const DbFile* file, int32_t keyLength) {
  if (keyLength <= 0 || keyLength > file->info.keyLength) return file->info.keyLength;
  return static_cast<uint16_t>(keyLength);
}

// New blocks the add of the last search will take: one per full block from
// the leaf upwards, and a new root when the root is full too.
uint32_t blocksNeeded(const DbFile* file) {
  uint32_t needed = 0;
  for (int d = pathDepth - 1; d >= 0 && pathCounts[d] >= file->info.entriesPerBlock; --d)
    ++needed;
  if (needed == static_cast<uint32_t>(pathDepth)) ++needed;
  return needed;
}

// True when `needed` blocks can be had without a block number past
// DB_MAX_BLOCKS, so that an add never stops half-way for want of one. The
// free list is only counted near the limit. Sets 7 (or 11) when not.
bool blocksAvailable(DbFile* file, uint32_t needed) {
  const DbHeader& h = file->info;
  uint32_t fresh = DB_MAX_BLOCKS - h.blockCount;
  if (needed <= fresh) return true;
  uint32_t free = 0;
  for (uint32_t b = h.freeListHead; b != 0 && free + fresh < needed; ++free) {
    if (b > h.blockCount || dbReadBlock(file, b, file->nodeC) < h.blockSize ||
        file->nodeC->data[NODE_STATUS] != BLOCK_FREE) {
      dbError = DB_FREE_LIST_ERROR;
      return false;
    }
    b = getU32(file->nodeC->data + FREE_NEXT);
  }
  if (free + fresh >= needed) return true;
  dbError = DB_INVALID_BLOCK;
  return false;
}

// Pointer position (1 .. count + 1) of `parent` that holds `child`, 0 if none.
uint16_t positionOf(const DbFile* file, DbBuffer* parent, uint16_t child) {
  uint16_t n = nodeCount(parent);
  for (uint16_t i = 1; i <= n + 1; ++i)
    if (childAt(file, parent, i) == child) return i;
  return 0;
}

}  // namespace

void dbSearch(DbFile* file, const void* key, uint16_t keyLength) {
  dbError = DB_NO_ERROR;
  dbFoundBlock = 0;
  dbFoundSlot = 0;
  pathDepth = 0;
  keyLength = keyLengthInUse(file, keyLength);
  const uint8_t* k = static_cast<const uint8_t*>(key);
  uint32_t b = file->info.rootBlock;
  uint16_t i = 1;
  while (b != 0) {
    if (pathDepth >= DB_MAX_DEPTH) {
      dbError = DB_INDEX_CORRUPT;  // deeper than any tree: a cycle
      return;
    }
    DbBuffer* node = file->nodeA;
    if (!dbReadNode(file, b, node)) return;
    uint16_t n = nodeCount(node);
    pathCounts[pathDepth++] = n;
    for (i = 1; i <= n; ++i) {
      // A file may define an empty key, under which every record is equal.
      int order = keyLength ? std::memcmp(k, recordAt(file, node, i), keyLength) : 0;
      if (order == 0) {
        dbFoundBlock = b;
        dbFoundSlot = i;
      }
      if (order <= 0) break;  // equal keys: go on left of them
    }
    b = childAt(file, node, i);  // the entry's child, or the closing child
  }
  file->nodeA->slot = i;
}

uint16_t dbFind(DbFile* file, void* recordOut, const void* key, int16_t keyLength) {
  if (!dbCheckIndexFile(file)) return 0;
  if (file->info.recordCount == 0) {
    dbError = DB_RECORD_NOT_FOUND;
    return 0;
  }
  dbSearch(file, key, keyLengthInUse(file, keyLength));
  DbBuffer* node = file->nodeA;
  if (!dbError && dbFoundBlock == 0) dbError = DB_RECORD_NOT_FOUND;
  // The descent usually ends in the block it found the key in.
  if (!dbError && node->block != dbFoundBlock) dbReadNode(file, dbFoundBlock, node);
  if (!dbError && dbFoundSlot > nodeCount(node)) dbError = DB_INDEX_CORRUPT;
  if (!dbError) {
    node->slot = dbFoundSlot;
    copyRecord(recordOut, recordAt(file, node, node->slot), file->info.recordLength);
  } else {
    node->block = 0;
    node->slot = 0;
  }
  file->currentBlock = node->block;
  file->currentSlot = node->slot;
  file->currentLength = node->length;
  return node->slot;
}

void dbInsert(DbFile* file, const void* record) {
  dbError = DB_NO_ERROR;
  DbHeader& h = file->info;
  if (h.rootBlock == 0) {
    if (!blocksAvailable(file, 1)) return;
    dbAllocBlock(file, file->nodeA);  // becomes the root, slot 1
    if (dbError) return;
  } else {
    dbSearch(file, record, h.keyLength);
    if (dbError) return;
    if (dbFoundBlock != 0 && !(h.flags & DB_FLAG_DUPLICATES)) {
      dbError = DB_DUPLICATE_KEY;
      return;
    }
    if (!blocksAvailable(file, blocksNeeded(file))) return;
  }
  DbBuffer* node = file->nodeA;
  uint16_t n = static_cast<uint16_t>(nodeCount(node) + 1);
  uint16_t p = node->slot;
  setNodeCount(node, n);
  dbAddedBlock = node->block;
  dbAddedSlot = p;
  if (n >= p)
    std::memmove(entryAt(file, node, p + 1), entryAt(file, node, p),
                 static_cast<size_t>(n - p + 1) * h.entrySize);
  setChildAt(file, node, p, 0);
  copyRecord(recordAt(file, node, p), record, h.recordLength);
  h.recordCount += 1;
  dbSplit(file);
  if (dbError) return;
  dbWriteHeader(file);
}

void dbSplit(DbFile* file) {
  dbError = DB_NO_ERROR;
  DbHeader& h = file->info;
  const uint16_t E = h.entrySize;
  for (int level = 0;; ++level) {
    if (level > DB_MAX_DEPTH) {
      dbError = DB_INDEX_CORRUPT;
      return;
    }
    if (nodeCount(file->nodeA) <= h.entriesPerBlock) {
      dbWriteBlock(file, file->nodeA);
      return;
    }
    swapBuffers(file->nodeA, file->nodeB);
    DbBuffer* left = file->nodeB;
    dbAllocBlock(file, file->nodeA);
    if (dbError) return;
    DbBuffer* right = file->nodeA;
    const uint16_t m = nodeCount(left);
    const uint16_t half = m / 2;
    const uint16_t leftBlock = left->block;
    const uint16_t rightBlock = right->block;
    setNodeParent(right, nodeParent(left));
    setNodeCount(right, static_cast<uint16_t>(m - half - 1));
    std::memmove(entryAt(file, right, 1), entryAt(file, left, half + 2),
                 static_cast<size_t>(m - half) * E);
    dbWriteBlock(file, right);
    if (dbError) return;
    if (dbAddedBlock == leftBlock && dbAddedSlot > half + 1) {
      dbAddedBlock = rightBlock;
      dbAddedSlot = static_cast<uint16_t>(dbAddedSlot - (half + 1));
    }

    uint16_t i = 1;
    bool newRoot = nodeParent(left) == 0;
    if (newRoot) {
      if (leftBlock != h.rootBlock) {
        dbError = DB_INDEX_CORRUPT;
        return;
      }
      dbAllocBlock(file, file->nodeA);
      if (dbError) return;
      setNodeParent(left, file->nodeA->block);
      h.rootBlock = file->nodeA->block;
    } else {
      if (!dbReadNode(file, nodeParent(left), file->nodeA)) return;
      i = positionOf(file, file->nodeA, leftBlock);
      if (i == 0) {
        dbError = DB_INDEX_CORRUPT;
        return;
      }
    }
    DbBuffer* parent = file->nodeA;
    setChildAt(file, parent, i, rightBlock);
    if (dbAddedBlock == leftBlock && dbAddedSlot == half + 1) {
      dbAddedBlock = parent->block;
      dbAddedSlot = i;
    }
    const uint16_t pc = nodeCount(parent);
    std::memmove(entryAt(file, parent, i + 1), entryAt(file, parent, i),
                 static_cast<size_t>(pc + 2 - i) * E);
    std::memcpy(entryAt(file, parent, i), entryAt(file, left, half + 1), E);
    setChildAt(file, parent, i, leftBlock);
    setNodeCount(parent, static_cast<uint16_t>(pc + 1));
    setNodeCount(left, half);
    dbWriteBlock(file, left);
    if (dbError) return;

    // The children that moved to R, read off L's bytes past its new count
    // (they are R's pointers), now have R as their parent.
    for (uint16_t j = half + 2; j <= m + 1; ++j) {
      uint16_t child = childAt(file, left, j);
      if (child == 0) continue;
      if (!dbReadNode(file, child, file->nodeC)) return;
      setNodeParent(file->nodeC, rightBlock);
      dbWriteBlock(file, file->nodeC);
      if (dbError) return;
    }
    // R was written with L's parent, which only a new root changes.
    if (newRoot) {
      if (!dbReadNode(file, rightBlock, file->nodeB)) return;
      setNodeParent(file->nodeB, parent->block);
      dbWriteBlock(file, file->nodeB);
      if (dbError) return;
    }
  }
}

uint32_t dbAdd(DbFile* file, const void* record, int16_t /*length*/) {
  if (!dbCheckIndexFile(file)) return 0;
  if (dbBeginChange(file)) {
    dbInsert(file, record);
    dbEndChange(file);  // a failed add is undone, its record count too
  }
  uint32_t number = 0;
  if (!dbError)
    number = (dbAddedBlock - 1u) * file->info.entriesPerBlock + dbAddedSlot;
  file->nodeA->block = 0;
  file->nodeA->slot = 0;
  return number;
}

uint32_t dbRecordNumber(DbFile* file) {
  if (!dbCheckIndexFile(file)) return 0;
  const DbBuffer* node = file->nodeA;
  if (node->block == 0) {
    dbError = DB_NO_CURRENT;
    return 0;
  }
  return (node->block - 1u) * file->info.entriesPerBlock + node->slot;
}

void dbReadByNumber(DbFile* file, uint32_t number, void* recordOut, int16_t* /*lengthOut*/) {
  if (!dbCheckIndexFile(file)) return;
  DbBuffer* node = file->nodeA;
  node->block = 0;
  node->slot = 0;
  const uint16_t perBlock = file->info.entriesPerBlock;
  uint32_t block = number / perBlock;
  uint16_t slot = static_cast<uint16_t>(number % perBlock);
  if (slot == 0) slot = perBlock;
  else block += 1;
  dbReadBlock(file, block, node);
  if (dbError) return;
  uint16_t count = nodeCount(node);
  if (node->data[NODE_STATUS] != BLOCK_IN_USE || count < slot) {
    dbError = DB_RECORD_DELETED;
  } else if (count > perBlock) {
    dbError = DB_INDEX_CORRUPT;
  }
  if (dbError) {
    node->block = 0;
    return;
  }
  copyRecord(recordOut, recordAt(file, node, slot), file->info.recordLength);
  node->slot = slot;
  file->currentBlock = node->block;
  file->currentSlot = slot;
  file->currentLength = node->length;
}

void dbUpdate(DbFile* file, const void* record) {
  if (!dbCheckIndexFile(file)) return;
  DbBuffer* node = file->nodeA;
  if (node->block == 0) {
    dbError = DB_NO_CURRENT;
    return;
  }
  if (node->slot == 0 || node->slot > nodeCount(node)) {
    dbError = DB_RECORD_DELETED;
  } else {
    copyRecord(recordAt(file, node, node->slot), record, file->info.recordLength);
    dbWriteBlock(file, node);
  }
  node->block = 0;
  node->slot = 0;
}
