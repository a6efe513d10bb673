// The record-file database: block-structured files whose records live in a
// B-tree index, driven by plain db* functions over plain records.
//
// Contract for every public function here:
// - `dbError` is cleared on entry and set to the code of the first failure;
//   the function then stops. Results that are pointers are null, counts and
//   record numbers 0, on failure; callers test `dbError` after every call.
// - No exception leaves a db* function; memory shortage is code 24.
// - The library allocates and frees its own `DbFile`, `DbBuffer` and data;
//   callers own the record, key and attribute buffers they pass, which must
//   hold `recordLength` (records), the key length in use (keys) or
//   `attributeLength` (attributes) bytes.
// - Single-threaded, no file locks: one process at a time may have a file
//   open (the application serializes with a lock file of its own).
// - The file is not trusted. Every count, block number, parent link and
//   descent depth read from it is checked before use; a damaged tree gives 13
//   "DB-Index File Corrupted", a damaged header 18, never an access outside a
//   buffer or an endless loop.
//
// Only index files are supported; the other three types of the descriptor
// language are refused with 27 at create and open.
//
// Policies worth knowing:
// - Block numbers are 16-bit in index blocks, so a file has at most
//   DB_MAX_BLOCKS blocks. An add that would need a block past that fails with
//   7 "DB-Invalid Block" before anything changes; the file stays valid.
// - Record numbers are positional: (block - 1) * entriesPerBlock + slot. They
//   change when an add or delete moves the record.
// - Path texts that do not fit their buffers are refused with 29
//   "DB-Invalid Name"; nothing is cut.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- constants
constexpr uint16_t DB_VERSION = 13;
constexpr uint16_t DB_OLD_VERSION = 12;
constexpr uint16_t DB_HEADER_SIZE = 512;
constexpr uint16_t DB_ATTRIBUTE_OFFSET = 256;
constexpr uint16_t DB_MAX_ATTRIBUTE_LENGTH = DB_HEADER_SIZE - DB_ATTRIBUTE_OFFSET;
constexpr uint16_t DB_TYPE_SEQ = 1;
constexpr uint16_t DB_TYPE_RAN = 2;
constexpr uint16_t DB_TYPE_IDX = 3;
constexpr uint16_t DB_TYPE_VAR = 4;
constexpr uint16_t DB_FLAG_DUPLICATES = 2;
constexpr uint32_t DB_MAX_BLOCKS = 65535;
// Deepest descent accepted. A valid tree of DB_MAX_BLOCKS blocks, each inner
// block with at least two children, is at most 17 levels high.
constexpr int DB_MAX_DEPTH = 32;
constexpr int DB_PATH_CAPACITY = 50;  // `path` of DbFile, NUL included

// ---------------------------------------------------------------- errors
// Codes and texts are fixed; see dbErrorText.
enum : int16_t {
  DB_NO_ERROR = 0,
  DB_FILE_NOT_FOUND = 1,
  DB_READ_ERROR = 2,
  DB_END_OF_FILE = 3,
  DB_WRITE_ERROR = 4,
  DB_NOT_CREATED = 5,
  DB_NOT_OPEN = 6,
  DB_INVALID_BLOCK = 7,
  DB_BUFFER_ERROR = 8,
  DB_NO_CURRENT = 9,
  DB_RECORD_DELETED = 10,
  DB_FREE_LIST_ERROR = 11,
  DB_INVALID_BLOCK_SIZE = 12,
  DB_INDEX_CORRUPT = 13,
  DB_RECORD_NOT_FOUND = 14,
  DB_DUPLICATE_KEY = 15,
  DB_INVALID_REQUEST = 16,
  DB_RANDOM_CORRUPT = 17,
  DB_INVALID_HEADER = 18,
  DB_VERSION_MISMATCH = 19,
  DB_INVALID_LINK = 20,
  DB_LIST_CORRUPT = 21,
  DB_INVALID_TYPE = 22,
  DB_INVALID_OPTION = 23,
  DB_NO_MEMORY = 24,
  DB_VAR_SIZE_ERROR = 25,
  DB_VAR_CHECKSUM_ERROR = 26,
  DB_UNAVAILABLE = 27,
  DB_INVALID_DICTIONARY = 28,
  DB_INVALID_NAME = 29,
  DB_INVALID_ERROR_NUMBER = 30,
};

// The one error code of the library; 0 means no error.
extern int16_t dbError;

// Text of a code; codes below 0 or above 30 give the text of 30. The result
// is a static string.
const char* dbErrorText(int16_t code);

// ---------------------------------------------------------------- records
// The header fields, decoded. On disk they are laid out as dbformat.h draws.
struct DbHeader {
  uint16_t version = 0;
  uint16_t typeCode = 0;
  uint16_t flags = 0;
  uint32_t blockCount = 0;
  uint16_t blockSize = 0;
  uint16_t entrySize = 0;
  uint16_t recordOffset = 0;
  uint16_t recordLength = 0;
  uint32_t recordCount = 0;
  uint16_t entriesPerBlock = 0;
  uint16_t rootBlock = 0;
  uint16_t base = 0;
  uint16_t keyLength = 0;
  uint32_t freeListHead = 0;
  uint16_t attributeLength = 0;
  uint16_t oLinks = 0;
  uint16_t mLinks = 0;
  uint16_t kLinks = 0;
};

// Reads / writes the header fields of a 512-byte header block. Writing leaves
// the reserved bytes and the attribute area as they are.
DbHeader dbDecodeHeader(const uint8_t* bytes);
void dbEncodeHeader(const DbHeader& header, uint8_t* bytes);

// One block held in memory.
struct DbBuffer {
  DbBuffer* prevBuffer = nullptr;  // list links; null throughout this system
  DbBuffer* nextBuffer = nullptr;
  uint16_t readSize = 0;  // bytes a read asks for
  uint16_t block = 0;     // block held, 0 for none (and for the header)
  uint16_t length = 0;    // valid bytes: last read, or what a write writes
  uint16_t slot = 0;      // 1-based entry cursor of the index operations
  uint8_t* data = nullptr;  // owned; node buffers hold 2 * entrySize spare bytes
  uint32_t capacity = 0;    // bytes owned at `data`
};

// One open file. Exists from dbCreate/dbOpen to dbClose.
struct DbFile {
  uint16_t isOpen = 0;
  DbBuffer* header = nullptr;  // the header block, 512 data bytes
  int16_t fileHandle = -1;     // handle of the file services (dbio.h)
  char path[DB_PATH_CAPACITY] = {};
  uint32_t currentBlock = 0;   // traversal position; 0 when there is none
  uint16_t currentSlot = 0;    // 0 = before entry 1, count + 1 = after the last
  uint16_t currentLength = 0;  // informational
  DbBuffer* nodeA = nullptr;   // working buffer; its block/slot name the current record
  DbBuffer* nodeB = nullptr;
  DbBuffer* nodeC = nullptr;
  DbHeader info;  // the header fields; encoded into `header` before every header write
  struct DbJournal* journal = nullptr;  // rollback journal (dbjournal.h), made when first needed
  struct DbCache* cache = nullptr;      // blocks as on disk since the open (dbcache.h)
  bool readOnly = false;                // opened by dbOpenReadOnly: nothing is ever written
};

// ---------------------------------------------------------------- globals of the index
extern uint32_t dbFoundBlock;  // block of the entry the last search found equal, 0 if none
extern uint16_t dbFoundSlot;
extern uint32_t dbAddedBlock;  // where the last added record lies, followed through splits
extern uint16_t dbAddedSlot;

// ---------------------------------------------------------------- create, open, close
// Creates (or replaces) the file named by merging fileName with directory and
// leaves it open. Codes: 24, 29 (path too long), 23/22/18/27 (descriptor), 5
// (cannot create), 4/7 (header write). The new file is written in full under
// the path with ".new" added and then renamed into place, so a failure leaves
// the old file (or none) where it was, never an empty or half-written one.
// On failure everything is released and the result is null.
DbFile* dbCreate(const char* directory, const char* fileName, const char* descriptor);
// The record and key lengths a caller's buffers are made for.
struct DbShape {
  uint16_t recordLength;
  uint16_t keyLength;
};
// Opens an existing file, first undoing a change that a killed process left
// half-made (dbjournal.h). Codes: 24, 29, 1 (cannot open), 2/3 (header read;
// 3 for an empty file), 19 (version), 18 (bad header, or not of the
// `expected` shape when one is given), 27 (not an index file), 4 (a journal
// that could not be played back; it stays for the next open).
DbFile* dbOpen(const char* directory, const char* fileName, const DbShape* expected = nullptr);
// The same for reading only, for a checker that must leave every byte as it
// was: the file is opened read-only, a journal is neither played back nor
// removed (dbJournalPending tells whether one waits), and close writes
// nothing. A change attempted on it fails.
DbFile* dbOpenReadOnly(const char* directory, const char* fileName, const DbShape* expected = nullptr);
// Whether the journal beside the file that fileName and directory name holds
// a change a killed process left (the next read-write open undoes it).
bool dbJournalPending(const char* directory, const char* fileName);
// Writes the header, closes the file, releases the record. Always null. When
// the header write fails the file stays open and allocated (dbError set);
// otherwise dbError is 0 and the record is gone.
DbFile* dbClose(DbFile* file);
// Releases a DbFile and all its buffers without any I/O.
void dbFreeFile(DbFile* file);

// Descriptor: comma-separated keywords, some with "=number". Returns 0; the
// outcome is in dbError (23 unknown keyword, 22 second type, 18 a value that
// does not fit its field).
int16_t dbParseDescriptor(DbHeader& header, const char* descriptor);
int16_t dbApplyOption(DbHeader& header, const char* keyword, const char* value);
// Derives the remaining fields at creation. 18 for no type, for sizes that
// do not fit 16 bits or an attribute area above 256 bytes; 27 for a type
// other than index.
void dbInitHeader(DbHeader& header);
// Checks a header read at opening (12 becomes 13). 19, 18, 27.
void dbCheckHeader(DbHeader& header);

// The six parts of a path text, each NUL-terminated.
struct DbPathParts {
  char node[10];
  char device[50];
  char directory[100];
  char name[50];
  char extension[50];
  char version[10];
};
// Splits a path text (at most 255 characters). Returns 0, or -1 with 29
// when the text or a part does not fit.
int16_t dbSplitPath(const char* path, DbPathParts& parts);
// Merges: each part from fileName, else from directory. The result lives in
// one static buffer overwritten by the next call; null with 29 when it would
// exceed 49 characters.
const char* dbMergePath(const char* fileName, const char* directory);

// ---------------------------------------------------------------- blocks and buffers
// A zeroed buffer; with size nonzero, readSize = size and max(size, capacity)
// zeroed data bytes. Null with 24.
DbBuffer* dbNewBuffer(uint16_t size, uint32_t capacity = 0);
// Frees data and record; returns the buffer's nextBuffer.
DbBuffer* dbFreeBuffer(DbBuffer* buffer);
// 6 for a null or closed file, 8 for missing buffers.
void dbCheckFile(DbFile* file);
// Reads block n (0 = header) into the buffer; bytes past a short read are
// zeroed. Returns the bytes read. 6, 8, 7 (offset out of reach), 2, 3 (no bytes).
int32_t dbReadBlock(DbFile* file, uint32_t block, DbBuffer* buffer);
// Writes `length` bytes of the buffer to its block. 6, 8, 12, 7, 4.
void dbWriteBlock(DbFile* file, DbBuffer* buffer);
// Appends one free block and writes it and the header. 7 past DB_MAX_BLOCKS.
void dbExtendFile(DbFile* file);
// Pops the free list into the buffer (extending first when empty). 11 when the
// head is not a free block. Writes neither the block nor the header.
void dbAllocBlock(DbFile* file, DbBuffer* buffer);
// Pushes the buffer's block on the free list and writes the block.
void dbFreeBlock(DbFile* file, DbBuffer* buffer);
// Copies the attribute area out / in (in: and writes the header).
void dbGetAttributes(DbFile* file, void* out);
void dbPutAttributes(DbFile* file, const void* in);
// Byte copy that is correct for overlapping ranges.
void* copyBytes(void* destination, const void* source, uint16_t count);

// ---------------------------------------------------------------- search and insertion
// Copies the first record in key order whose key starts with the given bytes
// and makes it current. keyLength <= 0 or above the file's means the file's.
// Result: the slot found. 14 when absent or the file is empty.
uint16_t dbFind(DbFile* file, void* recordOut, const void* key, int16_t keyLength);
// Inserts a record; returns its record number where it finally lies, 0 on
// failure (15 duplicate, 7 no block number left, 13, I/O codes). Leaves no
// current record; the traversal position is untouched.
uint32_t dbAdd(DbFile* file, const void* record, int16_t length);
// Overwrites the current record in place (the key must stay the same). 9, 10.
// Afterwards there is no current record.
void dbUpdate(DbFile* file, const void* record);
// Number of the current record; 0 with 9 when there is none.
uint32_t dbRecordNumber(DbFile* file);
// Copies the record at a number and makes it current. 10 for a free block or
// a slot past the block's count; 3 past the end of the file.
void dbReadByNumber(DbFile* file, uint32_t number, void* recordOut, int16_t* lengthOut);
// Internal steps, exposed for tests.
void dbSearch(DbFile* file, const void* key, uint16_t keyLength);
void dbInsert(DbFile* file, const void* record);
void dbSplit(DbFile* file);

// ---------------------------------------------------------------- traversal and deletion
// Walk in key order; lengthOut is not used. 3 on an empty file or past either
// end (which also loses the position), 9 for next/previous without position.
void dbFirst(DbFile* file, void* recordOut, int16_t* lengthOut);
void dbLast(DbFile* file, void* recordOut, int16_t* lengthOut);
void dbNext(DbFile* file, void* recordOut, int16_t* lengthOut);
void dbPrevious(DbFile* file, void* recordOut, int16_t* lengthOut);
// Deletes the current record (9 without one) and rebalances. Afterwards there
// is no current record and the position names the record before the deleted
// one: dbNext gives the record that followed it. When the position is slot 0
// of a block (the place before its first entry), dbPrevious gives the record
// before the deleted one.
void dbDelete(DbFile* file);
