// Walking the records in key order.
//
// The traversal position (currentBlock, currentSlot) names the record last
// returned. After a deletion it names the record before the deleted one; slot
// 0 then stands for the place before a block's first entry and count + 1 for
// the place after its last (see dbdelete.cpp).
#include <cstdint>
#include <cstring>

#include "recfile/db.h"
#include "recfile/dbinternal.h"

namespace {

void copyOut(DbFile* file, void* recordOut) {
  DbBuffer* node = file->nodeA;
  copyRecord(recordOut, recordAt(file, node, node->slot), file->info.recordLength);
}

// Descends from block b along the first (or the closing) children to a leaf,
// and copies its first (or last) record.
void descend(DbFile* file, uint32_t b, void* recordOut, bool toLast) {
  if (b == 0) {
    dbError = DB_END_OF_FILE;
    return;
  }
  for (int depth = 0;; ++depth) {
    if (depth >= DB_MAX_DEPTH || !dbReadNode(file, b, file->nodeA)) {
      if (!dbError) dbError = DB_INDEX_CORRUPT;
      return;
    }
    DbBuffer* node = file->nodeA;
    uint16_t next = childAt(file, node, toLast ? nodeCount(node) + 1 : 1);
    if (next == 0) break;
    b = next;
  }
  DbBuffer* leaf = file->nodeA;
  leaf->slot = toLast ? nodeCount(leaf) : 1;
  copyOut(file, recordOut);
}

// From the block in nodeA to its pointer position in the parent. 3 at the
// root, 13 when the parent does not know the block.
bool ascend(DbFile* file) {
  DbBuffer* node = file->nodeA;
  uint16_t child = node->block;
  uint16_t parent = nodeParent(node);
  if (parent == 0) {
    dbError = child == file->info.rootBlock ? DB_END_OF_FILE : DB_INDEX_CORRUPT;
    return false;
  }
  if (!dbReadNode(file, parent, node)) return false;
  uint16_t n = nodeCount(node);
  for (uint16_t i = 1; i <= n + 1; ++i) {
    if (childAt(file, node, i) == child) {
      node->slot = i;
      return true;
    }
  }
  dbError = DB_INDEX_CORRUPT;
  return false;
}

// Climbs while the slot of nodeA satisfies `more`; bounded by the depth.
template <typename More>
bool climb(DbFile* file, More more) {
  for (int depth = 0; more(file->nodeA); ++depth) {
    if (depth >= DB_MAX_DEPTH) {
      dbError = DB_INDEX_CORRUPT;
      return false;
    }
    if (!ascend(file)) return false;
  }
  return true;
}

}  // namespace

void dbNextStep(DbFile* file, void* recordOut) {
  if (!dbReadNode(file, file->currentBlock, file->nodeA)) return;
  DbBuffer* node = file->nodeA;
  const uint16_t n = nodeCount(node);
  uint16_t s = file->currentSlot;
  if (s <= n) {
    s = static_cast<uint16_t>(s + 1);
    node->slot = s;
    uint16_t child = childAt(file, node, s);
    if (child != 0) {
      descend(file, child, recordOut, false);
      return;
    }
    if (s <= n) {
      copyOut(file, recordOut);
      return;
    }
    // Past the last entry of a leaf: the record that follows is above.
  }
  node->slot = s;
  if (!climb(file, [](DbBuffer* b) { return b->slot > nodeCount(b); })) return;
  copyOut(file, recordOut);
}

namespace {

void previousStep(DbFile* file, void* recordOut) {
  if (!dbReadNode(file, file->currentBlock, file->nodeA)) return;
  DbBuffer* node = file->nodeA;
  uint16_t n = nodeCount(node);
  uint16_t s = file->currentSlot;
  // Slot 0, the place before the first entry, has the same predecessor as
  // the first entry. A slot past the end (the block shrank under the
  // position) is the place after the last entry.
  if (s == 0) s = 1;
  if (s > n + 1) s = static_cast<uint16_t>(n + 1);
  node->slot = s;
  uint16_t child = childAt(file, node, s);
  if (s == 1 && child == 0) {
    if (!climb(file, [](DbBuffer* b) { return b->slot == 1; })) return;
    file->nodeA->slot -= 1;
    copyOut(file, recordOut);
  } else if (child != 0) {
    descend(file, child, recordOut, true);
  } else {
    node->slot -= 1;
    copyOut(file, recordOut);
  }
}

enum class Step { First, Last, Next, Previous };

void walk(DbFile* file, void* recordOut, Step step) {
  if (!dbCheckIndexFile(file)) return;
  if (file->info.recordCount == 0) {
    dbError = DB_END_OF_FILE;
    return;
  }
  if ((step == Step::Next || step == Step::Previous) && file->currentBlock == 0) {
    dbError = DB_NO_CURRENT;
    return;
  }
  switch (step) {
    case Step::First: descend(file, file->info.rootBlock, recordOut, false); break;
    case Step::Last: descend(file, file->info.rootBlock, recordOut, true); break;
    case Step::Next: dbNextStep(file, recordOut); break;
    case Step::Previous: previousStep(file, recordOut); break;
  }
  DbBuffer* node = file->nodeA;
  if (dbError) {
    node->block = 0;
    node->slot = 0;
    node->length = 0;
  }
  file->currentBlock = node->block;
  file->currentSlot = node->slot;
  file->currentLength = node->length;
}

}  // namespace

void dbFirst(DbFile* file, void* recordOut, int16_t*) { walk(file, recordOut, Step::First); }
void dbLast(DbFile* file, void* recordOut, int16_t*) { walk(file, recordOut, Step::Last); }
void dbNext(DbFile* file, void* recordOut, int16_t*) { walk(file, recordOut, Step::Next); }
void dbPrevious(DbFile* file, void* recordOut, int16_t*) {
  walk(file, recordOut, Step::Previous);
}
