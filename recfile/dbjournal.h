// Rollback journal: a change that writes more than one block (an add, a
// delete) happens wholly or not at all, even when the process is killed
// between two of its writes.
//
// Before a change first overwrites a block that existed when it began, the
// block's old bytes are appended to a journal file beside the database file
// (its path with ".jnl" added). The journal starts with the old header block
// and the old block count; blocks appended by the change need no copy, since
// cutting the file back to its old length removes them. A change that
// succeeds empties the journal; one that fails writes the old bytes back at
// once. A journal that still holds a change when the file is next opened
// (a killed process) is written back under the caller's lock before anything
// else reads the file. The database file's own format is not touched, and a
// change that completes leaves the file byte for byte as it would be without
// the journal.
//
// Journal layout (little-endian)
//   | offset | size       | field                                        |
//   |--------|------------|----------------------------------------------|
//   | 0      | 8          | magic "RFJRNL01"                             |
//   | 8      | u16        | blockSize                                    |
//   | 10     | u32        | blockCount when the change began             |
//   | 14     | 2          | reserved, 0                                  |
//   | 16     | u32        | change number, counted up within one open    |
//   | 20     | 512        | header block when the change began           |
//   | 532    | 8 + bsize  | per saved block: u32 number, u32 change      |
//   |        |            | number, then its bytes                       |
// An emptied journal has its magic cleared to zeros. A record cut short is
// one whose block had not yet been overwritten (the journal write comes
// first), and one with another change number was left by an earlier change;
// both end the play-back.
//
// Only a killed process is covered, not a power failure: nothing is forced
// to the disk, as the door's files never were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recfile/db.h"

struct DbJournal {
  std::string path;     // the journal file
  int16_t handle = -1;  // open journal, -1 until a change first needs it
  bool active = false;  // a change is in progress
  uint32_t change = 0;  // number of the change in progress
  bool stuck = false;   // a rollback could not be written: the file is left alone
  uint32_t length = 0;  // bytes in the journal of the change in progress
  // State when the change began.
  DbHeader info;
  uint8_t header[DB_HEADER_SIZE] = {};      // the header buffer as it was
  uint8_t diskHeader[DB_HEADER_SIZE] = {};  // the header block on disk, as journaled
  uint32_t currentBlock = 0;
  uint16_t currentSlot = 0;
  std::vector<uint16_t> savedBlocks;  // old bytes kept, in journal order
  std::vector<uint8_t> savedBytes;    // blockSize bytes per saved block
  std::vector<uint8_t> pending;       // the next journal write
};

// Starts a change on an open file. False (24) when memory is short.
bool dbBeginChange(DbFile* file);
// Called before every block write while a change is in progress: keeps the
// block's old bytes in the journal. False with dbError set (then the block
// must not be written).
bool dbJournalBlock(DbFile* file, uint32_t block);
// Ends the change: with dbError clear it is kept, otherwise the old bytes are
// written back and the in-memory header and position restored; dbError keeps
// the code of the failure.
void dbEndChange(DbFile* file);
// At open, before the header is read: writes back a change a killed process
// left in the journal and removes the journal. False with dbError set.
bool dbRecoverJournal(DbFile* file);
// At close: closes and removes an emptied journal (a stuck one is kept for
// the next open).
void dbCloseJournal(DbFile* file);
// Removes a journal left beside `path` (a file being created afresh).
void dbRemoveJournal(const char* path);
std::string dbJournalPath(const char* path);
