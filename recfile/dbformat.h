// On-disk layout of a record file: the header block and the index blocks.
//
// Everything on disk is little-endian and is read and written field by field
// through the helpers below, never by copying a struct. The layouts are drawn
// once here; the code uses the named offsets.
//
// File
//   | offset                       | size      | meaning                        |
//   |------------------------------|-----------|--------------------------------|
//   | 0                            | 512       | header block (block 0)         |
//   | 512 + (n - 1) * blockSize    | blockSize | block n, n = 1 .. blockCount   |
//
// Header block (DB_HEADER_SIZE bytes)
//   | offset | size | field            | meaning                                  |
//   |--------|------|------------------|------------------------------------------|
//   | 0      | u16  | version          | 13 (12 is accepted and rewritten as 13)  |
//   | 2      | u16  | typeCode         | 1 SEQ, 2 RAN, 3 IDX, 4 VAR               |
//   | 4      | u16  | flags            | bit 0 cleared at creation; bit 1         |
//   |        |      |                  | DB_FLAG_DUPLICATES: equal keys accepted  |
//   | 6      | u32  | blockCount       | blocks ever appended = highest block     |
//   | 10     | u16  | blockSize        | bytes per block, a multiple of 512       |
//   | 12     | u16  | entrySize        | recordOffset + recordLength              |
//   | 14     | u16  | recordOffset     | record start inside an entry             |
//   | 16     | u16  | recordLength     | bytes of one record                      |
//   | 18     | u32  | recordCount      | records in the file                      |
//   | 22     | u16  | entriesPerBlock  | most entries one block holds             |
//   | 24     | u16  | rootBlock        | root of the index, 0 while empty         |
//   | 26     | u16  | base             | "BASE" option (random files)             |
//   | 28     | u16  | keyLength        | key = first keyLength bytes of a record  |
//   | 30     | u32  | freeListHead     | first free block, 0 when none            |
//   | 34     | u16  | attributeLength  | bytes of the attribute area (<= 256)     |
//   | 36     | 4    | reserved         | 0                                        |
//   | 40     | u16  | oLinks           | "OLINKS" option                          |
//   | 42     | u16  | mLinks           | "MLINKS" option                          |
//   | 44     | u16  | kLinks           | "KLINKS" option                          |
//   | 46     | 210  | reserved         | 0                                        |
//   | 256    | attributeLength | attribute area | the user's bytes, read and written whole |
//   | ...    | ...  | reserved         | 0 up to byte 511                         |
//
// Index block in use (status "1")
//   | offset          | size        | field         | meaning                          |
//   |-----------------|-------------|---------------|----------------------------------|
//   | 0               | 1           | status        | 0x31 "1"                         |
//   | 1               | u16         | parent        | parent block, 0 for the root     |
//   | 3               | u16         | count         | entries n, 1 .. entriesPerBlock  |
//   | 5               | n*entrySize | entries       | entries 1 .. n in key order      |
//   | 5 + n*entrySize | u16         | closing child | subtree after entry n; 0 in leaf |
//   | rest            |             | unused        | zero when new, stale after moves |
//
// Entry (entrySize bytes)
//   | offset       | size             | field     | meaning                           |
//   |--------------|------------------|-----------|-----------------------------------|
//   | 0            | u16              | child     | subtree before this key; 0 in leaf|
//   | 2            | recordOffset - 2 | link area | moves with its entry, uninterpreted|
//   | recordOffset | recordLength     | record    | first keyLength bytes are the key |
//
// Free block (status "0")
//   | offset | size | field  | meaning                               |
//   |--------|------|--------|---------------------------------------|
//   | 0      | 1    | status | 0x30 "0"                              |
//   | 1      | u32  | next   | next free block, 0 at the end         |
//   | 5      | rest | zero   |                                       |
//
// Slots are 1-based. Pointer position i (1 .. n + 1) is the child field of
// entry i, and for i = n + 1 the closing child; all of them sit at
// 5 + (i - 1) * entrySize, which is why a block is 7 bytes of overhead plus
// its entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/little_endian.h"

// Header field offsets.
constexpr uint16_t HDR_VERSION = 0;
constexpr uint16_t HDR_TYPE_CODE = 2;
constexpr uint16_t HDR_FLAGS = 4;
constexpr uint16_t HDR_BLOCK_COUNT = 6;
constexpr uint16_t HDR_BLOCK_SIZE = 10;
constexpr uint16_t HDR_ENTRY_SIZE = 12;
constexpr uint16_t HDR_RECORD_OFFSET = 14;
constexpr uint16_t HDR_RECORD_LENGTH = 16;
constexpr uint16_t HDR_RECORD_COUNT = 18;
constexpr uint16_t HDR_ENTRIES_PER_BLOCK = 22;
constexpr uint16_t HDR_ROOT_BLOCK = 24;
constexpr uint16_t HDR_BASE = 26;
constexpr uint16_t HDR_KEY_LENGTH = 28;
constexpr uint16_t HDR_FREE_LIST_HEAD = 30;
constexpr uint16_t HDR_ATTRIBUTE_LENGTH = 34;
constexpr uint16_t HDR_O_LINKS = 40;
constexpr uint16_t HDR_M_LINKS = 42;
constexpr uint16_t HDR_K_LINKS = 44;

// Index and free block offsets.
constexpr uint16_t NODE_STATUS = 0;
constexpr uint16_t NODE_PARENT = 1;
constexpr uint16_t NODE_COUNT = 3;
constexpr uint16_t NODE_HEADER_SIZE = 5;
constexpr uint16_t FREE_NEXT = 1;
constexpr uint8_t BLOCK_FREE = 0x30;    // "0"
constexpr uint8_t BLOCK_IN_USE = 0x31;  // "1"

// Per block: the node header and the closing child pointer.
constexpr uint16_t NODE_OVERHEAD = NODE_HEADER_SIZE + 2;
// The child pointer that starts every entry.
constexpr uint16_t ENTRY_CHILD_SIZE = 2;

// Byte offset of block n (n >= 1) in the file, in 64 bits so that the caller
// can refuse offsets that a 32-bit file position cannot reach.
inline uint64_t blockOffset(uint32_t block, uint16_t blockSize) {
  return block == 0 ? 0 : 512u + (static_cast<uint64_t>(block) - 1u) * blockSize;
}

// Offset of pointer position / entry `slot` (1-based) inside a node.
inline size_t slotOffset(uint16_t slot, uint16_t entrySize) {
  return NODE_HEADER_SIZE + (static_cast<size_t>(slot) - 1u) * entrySize;
}
