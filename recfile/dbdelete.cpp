// Deletion with rebalancing.
//
// A deletion leaves the traversal position on the record before the deleted
// one; slot 0 then stands for the place before a block's first entry and
// count + 1 for the place after its last. Borrowing and merging move the
// position along with the entries it names.
//
// Buffer roles during a delete: the leaf that lost the entry (N) is in nodeA
// until rebalancing moves it to nodeB and reads its parent P into nodeA; the
// sibling goes to nodeC. A merge that leaves P underfull goes on with P in
// nodeA.
#include <cstdint>
#include <cstring>

#include "recfile/db.h"
#include "recfile/dbinternal.h"
#include "recfile/dbjournal.h"

namespace {

// The traversal position, moved along with the entries of a rebalance.
struct Position {
  DbFile* file;
  bool at(uint16_t block, uint16_t slot) const {
    return file->currentBlock == block && file->currentSlot == slot;
  }
  bool in(uint16_t block) const { return file->currentBlock == block; }
  void set(uint16_t block, uint16_t slot) {
    file->currentBlock = block;
    file->currentSlot = slot;
  }
};

// Copies an entry's link area and record, leaving the destination's child.
void copyKeepingChild(const DbFile* file, uint8_t* to, const uint8_t* from) {
  std::memcpy(to + ENTRY_CHILD_SIZE, from + ENTRY_CHILD_SIZE,
              file->info.entrySize - ENTRY_CHILD_SIZE);
}

// Reads block `child` into `scratch`, makes `parent` its parent, writes it.
bool adopt(DbFile* file, uint16_t child, uint16_t parent, DbBuffer* scratch) {
  if (!dbReadNode(file, child, scratch)) return false;
  setNodeParent(scratch, parent);
  dbWriteBlock(file, scratch);
  return !dbError;
}

// N (nodeB) takes the separator, the separator takes R's (nodeC) first entry.
void borrowFromRight(DbFile* file, uint16_t sep) {
  DbBuffer* n = file->nodeB;
  DbBuffer* p = file->nodeA;
  DbBuffer* r = file->nodeC;
  const uint16_t E = file->info.entrySize;
  const uint16_t nc = nodeCount(n), rc = nodeCount(r);
  const uint16_t nBlock = n->block;
  Position pos{file};
  if (pos.at(r->block, 0)) pos.set(p->block, sep);
  if (pos.at(p->block, sep)) pos.set(nBlock, static_cast<uint16_t>(nc + 1));
  else if (pos.at(r->block, 1)) pos.set(p->block, sep);
  else if (pos.in(r->block)) pos.set(r->block, static_cast<uint16_t>(file->currentSlot - 1));

  copyKeepingChild(file, entryAt(file, n, nc + 1), entryAt(file, p, sep));
  uint16_t newClosing = childAt(file, r, 1);
  setChildAt(file, n, nc + 2, newClosing);
  setNodeCount(n, static_cast<uint16_t>(nc + 1));
  dbWriteBlock(file, n);
  if (dbError) return;
  if (newClosing != 0 && !adopt(file, newClosing, nBlock, n)) return;

  copyKeepingChild(file, entryAt(file, p, sep), entryAt(file, r, 1));
  dbWriteBlock(file, p);
  if (dbError) return;

  std::memmove(entryAt(file, r, 1), entryAt(file, r, 2), static_cast<size_t>(rc) * E);
  setNodeCount(r, static_cast<uint16_t>(rc - 1));
  dbWriteBlock(file, r);
}

// N (nodeB) takes the separator at its front, the separator takes the last
// entry of L (nodeC).
void borrowFromLeft(DbFile* file, uint16_t sep) {
  DbBuffer* n = file->nodeB;
  DbBuffer* p = file->nodeA;
  DbBuffer* l = file->nodeC;
  const uint16_t E = file->info.entrySize;
  const uint16_t nc = nodeCount(n), lc = nodeCount(l);
  const uint16_t nBlock = n->block;
  Position pos{file};
  if (pos.at(p->block, sep)) pos.set(nBlock, 1);
  else if (pos.at(l->block, lc)) pos.set(p->block, sep);
  else if (pos.in(nBlock)) pos.set(nBlock, static_cast<uint16_t>(file->currentSlot + 1));

  std::memmove(entryAt(file, n, 2), entryAt(file, n, 1), static_cast<size_t>(nc + 1) * E);
  copyKeepingChild(file, entryAt(file, n, 1), entryAt(file, p, sep));
  uint16_t movedChild = childAt(file, l, lc + 1);
  setChildAt(file, n, 1, movedChild);
  setNodeCount(n, static_cast<uint16_t>(nc + 1));
  dbWriteBlock(file, n);
  if (dbError) return;
  if (movedChild != 0 && !adopt(file, movedChild, nBlock, n)) return;

  copyKeepingChild(file, entryAt(file, p, sep), entryAt(file, l, lc));
  dbWriteBlock(file, p);
  if (dbError) return;

  setNodeCount(l, static_cast<uint16_t>(lc - 1));
  dbWriteBlock(file, l);
}

// Left takes the separator and all of Right; Right is freed. Returns true
// when P (nodeA) must be rebalanced in turn.
bool merge(DbFile* file, uint16_t sep, DbBuffer* left, DbBuffer* right) {
  DbHeader& h = file->info;
  DbBuffer* p = file->nodeA;
  const uint16_t E = h.entrySize;
  const uint16_t lc = nodeCount(left), rc = nodeCount(right), pc = nodeCount(p);
  const uint16_t leftBlock = left->block;
  Position pos{file};
  if (pos.at(p->block, sep)) pos.set(leftBlock, static_cast<uint16_t>(lc + 1));
  else if (pos.in(right->block))
    pos.set(leftBlock, static_cast<uint16_t>(file->currentSlot + lc + 1));

  copyKeepingChild(file, entryAt(file, left, lc + 1), entryAt(file, p, sep));
  std::memmove(entryAt(file, left, lc + 2), entryAt(file, right, 1),
               static_cast<size_t>(rc) * E + h.recordOffset);
  setNodeCount(left, static_cast<uint16_t>(lc + 1 + rc));

  std::memmove(entryAt(file, p, sep), entryAt(file, p, sep + 1),
               static_cast<size_t>(pc - sep) * E + h.recordOffset);
  setChildAt(file, p, sep, leftBlock);
  setNodeCount(p, static_cast<uint16_t>(pc - 1));
  std::memset(entryAt(file, p, pc) + h.recordOffset, 0, E);

  const bool parentIsRoot = p->block == h.rootBlock;
  if (parentIsRoot && pc == 1) setNodeParent(left, 0);
  dbWriteBlock(file, left);
  if (dbError) return false;
  dbFreeBlock(file, right);
  if (dbError) return false;
  for (uint16_t j = lc + 2; j <= lc + 2 + rc; ++j) {
    uint16_t child = childAt(file, left, j);
    if (child != 0 && !adopt(file, child, leftBlock, right)) return false;
  }
  if (!parentIsRoot) return true;
  if (pc == 1) {
    h.rootBlock = leftBlock;
    dbFreeBlock(file, p);
  } else {
    dbWriteBlock(file, p);
  }
  return false;
}

// Repairs the underfull block in nodeA, climbing while merges leave the
// parent underfull.
void rebalance(DbFile* file) {
  DbHeader& h = file->info;
  for (int level = 0;; ++level) {
    if (level > DB_MAX_DEPTH) {
      dbError = DB_INDEX_CORRUPT;
      return;
    }
    DbBuffer* n = file->nodeA;
    if (n->block == h.rootBlock || nodeCount(n) >= minFill(file)) {
      dbWriteBlock(file, n);
      return;
    }
    swapBuffers(file->nodeA, file->nodeB);
    n = file->nodeB;
    uint16_t parent = nodeParent(n);
    if (parent == 0) {
      dbError = DB_INDEX_CORRUPT;  // not the root, yet no parent
      return;
    }
    if (!dbReadNode(file, parent, file->nodeA)) return;
    DbBuffer* p = file->nodeA;
    uint16_t i = 0;
    for (uint16_t j = 1; j <= nodeCount(p) + 1 && i == 0; ++j)
      if (childAt(file, p, j) == n->block) i = j;
    if (i == 0) {
      dbError = DB_INDEX_CORRUPT;
      return;
    }
    const bool siblingRight = i == 1;
    const uint16_t sep = siblingRight ? 1 : static_cast<uint16_t>(i - 1);
    p->slot = sep;
    uint16_t sibling = childAt(file, p, siblingRight ? 2 : i - 1);
    if (!dbReadNode(file, sibling, file->nodeC)) return;
    DbBuffer* s = file->nodeC;
    // With an odd entriesPerBlock a merge of a block one short of the
    // threshold with a sibling at it would hold one entry more than a block
    // does; borrowing keeps both blocks within size.
    uint32_t merged = nodeCount(n) + 1u + nodeCount(s);
    if (nodeCount(s) > minFill(file) || merged > h.entriesPerBlock) {
      if (siblingRight) borrowFromRight(file, sep);
      else borrowFromLeft(file, sep);
      return;
    }
    bool again = siblingRight ? merge(file, sep, n, s) : merge(file, sep, s, n);
    if (!again || dbError) return;
  }
}

// Replaces an entry of an inner block by its predecessor from the leaves and
// leaves that leaf in nodeA with the predecessor's slot. False (nothing done)
// when the current entry lies in a leaf.
bool takePredecessor(DbFile* file) {
  DbBuffer* inner = file->nodeA;
  const uint16_t slot = inner->slot;
  uint16_t b = childAt(file, inner, slot);
  if (b == 0) return false;
  swapBuffers(file->nodeA, file->nodeB);
  inner = file->nodeB;
  for (int depth = 0;; ++depth) {
    if (depth >= DB_MAX_DEPTH || !dbReadNode(file, b, file->nodeA)) {
      if (!dbError) dbError = DB_INDEX_CORRUPT;
      return true;
    }
    uint16_t next = childAt(file, file->nodeA, nodeCount(file->nodeA) + 1);
    if (next == 0) break;
    b = next;
  }
  DbBuffer* leaf = file->nodeA;
  const uint16_t last = nodeCount(leaf);
  uint8_t* predecessor = entryAt(file, leaf, last);
  uint8_t* replaced = entryAt(file, inner, slot);
  putU16(predecessor, getU16(replaced));
  std::memcpy(replaced, predecessor, file->info.entrySize);
  putU16(predecessor, 0);
  dbWriteBlock(file, inner);
  leaf->slot = last;
  return true;
}

}  // namespace

void dbDelete(DbFile* file) {
  if (!dbCheckIndexFile(file)) return;
  DbHeader& h = file->info;
  DbBuffer* node = file->nodeA;
  if (node->block == 0) {
    dbError = DB_NO_CURRENT;
    return;
  }
  if (!dbBeginChange(file)) {
    node->block = 0;
    node->slot = 0;
    return;
  }
  bool replaced = false;
  do {
    // The current block came from an earlier read; check it like a fresh one.
    uint16_t count = nodeCount(node);
    if (node->data[NODE_STATUS] != BLOCK_IN_USE || count == 0 || count > h.entriesPerBlock ||
        node->slot == 0 || node->slot > count) {
      dbError = DB_INDEX_CORRUPT;
      break;
    }
    replaced = takePredecessor(file);
    if (dbError) break;
    DbBuffer* leaf = file->nodeA;
    const uint16_t s = leaf->slot;
    const uint16_t n = nodeCount(leaf);
    std::memmove(entryAt(file, leaf, s), entryAt(file, leaf, s + 1),
                 static_cast<size_t>(n - s + 1) * h.entrySize);
    file->currentBlock = leaf->block;
    file->currentSlot = static_cast<uint16_t>(s - 1);
    setNodeCount(leaf, static_cast<uint16_t>(n - 1));
    if (h.recordCount > 0) h.recordCount -= 1;
    if (leaf->block == h.rootBlock && n == 1) {
      h.rootBlock = 0;
      dbFreeBlock(file, leaf);
    } else {
      rebalance(file);
    }
    if (dbError) break;
    dbWriteHeader(file);
    dbEndChange(file);  // the deletion is complete (or undone) before the step below
    if (dbError) break;
    if (replaced) {
      // The predecessor now stands in the inner block: step onto it.
      dbNextStep(file, file->nodeB->data);
      if (!dbError) {
        file->currentBlock = file->nodeA->block;
        file->currentSlot = file->nodeA->slot;
        file->currentLength = file->nodeA->length;
      }
    }
  } while (false);
  dbEndChange(file);  // a failure before the header write: undone
  file->nodeA->block = 0;
  file->nodeA->slot = 0;
}
