// Helpers shared by the library's own files: node field access, the checked
// node read and the header write. Not for callers of the library.
#pragma once

#include <cstring>
#include <utility>

#include "recfile/db.h"
#include "recfile/dbformat.h"

inline uint16_t nodeCount(const DbBuffer* b) { return getU16(b->data + NODE_COUNT); }
inline void setNodeCount(DbBuffer* b, uint16_t n) { putU16(b->data + NODE_COUNT, n); }
inline uint16_t nodeParent(const DbBuffer* b) { return getU16(b->data + NODE_PARENT); }
inline void setNodeParent(DbBuffer* b, uint16_t p) { putU16(b->data + NODE_PARENT, p); }

// Entry `slot` (also pointer position `slot`), 1-based. Slots up to
// entriesPerBlock + 2 stay inside a node buffer's spare room.
inline uint8_t* entryAt(const DbFile* f, DbBuffer* b, uint16_t slot) {
  return b->data + slotOffset(slot, f->info.entrySize);
}
inline uint16_t childAt(const DbFile* f, DbBuffer* b, uint16_t position) {
  return getU16(entryAt(f, b, position));
}
inline void setChildAt(const DbFile* f, DbBuffer* b, uint16_t position, uint16_t child) {
  putU16(entryAt(f, b, position), child);
}
inline uint8_t* recordAt(const DbFile* f, DbBuffer* b, uint16_t slot) {
  return entryAt(f, b, slot) + f->info.recordOffset;
}

// Copies a record between the caller's buffer and a block; a record length
// of 0 touches neither (the caller may then pass no buffer).
inline void copyRecord(void* to, const void* from, uint16_t length) {
  if (length > 0) std::memcpy(to, from, length);
}

// Fewest entries a block other than the root should keep.
inline uint16_t minFill(const DbFile* f) {
  return static_cast<uint16_t>((f->info.entriesPerBlock + 1u) / 2u);
}

inline void swapBuffers(DbBuffer*& a, DbBuffer*& b) { std::swap(a, b); }

// Reads a block that the tree names as one of its nodes: the number must lie
// in 1 .. blockCount, the block must be whole, in use, and hold 1 ..
// entriesPerBlock entries. Anything else is 13. True when the node is usable.
bool dbReadNode(DbFile* file, uint32_t block, DbBuffer* buffer);

// Encodes the header fields into the header buffer and writes block 0.
void dbWriteHeader(DbFile* file);

// dbCheckFile plus the type test of the record operations (16).
bool dbCheckIndexFile(DbFile* file);

// One step forward from the traversal position into nodeA, copying the record
// reached; a deletion uses it to step onto the predecessor it moved up.
void dbNextStep(DbFile* file, void* recordOut);
