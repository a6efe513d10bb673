// Creating, opening and closing a file: the DbFile record and its buffers.
#include <cstdio>
#include <cstring>
#include <new>

#include "recfile/db.h"
#include "recfile/dbinternal.h"
#include "recfile/dbcache.h"
#include "recfile/dbio.h"
#include "recfile/dbjournal.h"

namespace {

// A zeroed record with its header buffer and merged path; null on failure.
DbFile* newFile(const char* directory, const char* fileName) {
  DbFile* file = new (std::nothrow) DbFile();
  if (!file) {
    dbError = DB_NO_MEMORY;
    return nullptr;
  }
  file->header = dbNewBuffer(DB_HEADER_SIZE);
  if (!file->header) {
    dbFreeFile(file);
    return nullptr;
  }
  file->header->length = DB_HEADER_SIZE;
  const char* path = dbMergePath(fileName, directory);
  if (!path) {
    dbFreeFile(file);
    return nullptr;
  }
  std::strcpy(file->path, path);
  return file;
}

// Node buffers hold a block and two entries more: the overflow of a block
// that is being split.
bool addNodeBuffers(DbFile* file) {
  uint32_t capacity = 2u * file->info.entrySize + file->info.blockSize;
  DbBuffer** nodes[] = {&file->nodeA, &file->nodeB, &file->nodeC};
  for (DbBuffer** node : nodes) {
    *node = dbNewBuffer(file->info.blockSize, capacity);
    if (!*node) return false;
  }
  return true;
}

// True when the header fields differ from the header block on disk (a
// close after only reading writes nothing).
bool headerChanged(DbFile* file) {
  const uint8_t* onDisk = dbCacheHeader(file);
  if (!onDisk) return true;
  uint8_t now[DB_HEADER_SIZE];
  std::memcpy(now, file->header->data, DB_HEADER_SIZE);
  dbEncodeHeader(file->info, now);
  return std::memcmp(now, onDisk, DB_HEADER_SIZE) != 0;
}

// Undoes a failed create or open, keeping the code that caused it.
DbFile* abandon(DbFile* file) {
  int16_t code = dbError;
  if (file->isOpen) dbOsClose(file->fileHandle);
  dbFreeFile(file);
  dbError = code;
  return nullptr;
}

}  // namespace

DbFile* dbCreate(const char* directory, const char* fileName, const char* descriptor) {
  dbError = DB_NO_ERROR;
  DbFile* file = newFile(directory, fileName);
  if (!file) return nullptr;
  DbHeader header;
  dbParseDescriptor(header, descriptor);
  if (dbError) return abandon(file);
  dbInitHeader(header);
  if (dbError) return abandon(file);
  file->info = header;
  // The new file is made complete under a name of its own and then renamed
  // over the old one, so that no failure or kill leaves an empty or
  // half-written file under the real name. A journal left for the old file
  // would otherwise be played back into the new one.
  dbRemoveJournal(file->path);
  char building[DB_PATH_CAPACITY + 4];
  std::snprintf(building, sizeof building, "%s.new", file->path);
  file->fileHandle = dbOsCreate(building);
  if (file->fileHandle < 0) {
    dbError = DB_NOT_CREATED;
    return abandon(file);
  }
  file->isOpen = 1;
  if ((header.typeCode == DB_TYPE_IDX && !addNodeBuffers(file)) || !dbCacheStart(file)) {
    dbOsRemove(building);
    return abandon(file);
  }
  dbWriteHeader(file);
  if (!dbError && !dbOsRename(building, file->path)) dbError = DB_NOT_CREATED;
  if (dbError) {
    dbOsRemove(building);
    return abandon(file);
  }
  return file;
}

namespace {

DbFile* openFile(const char* directory, const char* fileName, const DbShape* expected, bool readOnly) {
  dbError = DB_NO_ERROR;
  DbFile* file = newFile(directory, fileName);
  if (!file) return nullptr;
  file->readOnly = readOnly;
  file->fileHandle = readOnly ? dbOsOpenReadOnly(file->path) : dbOsOpen(file->path);
  if (file->fileHandle < 0) {
    dbError = DB_FILE_NOT_FOUND;
    return abandon(file);
  }
  file->isOpen = 1;
  // A change that a killed process left half-made is undone first.
  if (!readOnly && !dbRecoverJournal(file)) return abandon(file);
  int32_t headerBytes = dbReadBlock(file, 0, file->header);
  if (dbError) return abandon(file);
  file->info = dbDecodeHeader(file->header->data);
  // Checked before the node buffers are sized from it.
  dbCheckHeader(file->info);
  if (dbError) return abandon(file);
  if (expected && (file->info.recordLength != expected->recordLength ||
                   file->info.keyLength != expected->keyLength)) {
    dbError = DB_INVALID_HEADER;
    return abandon(file);
  }
  if (file->info.typeCode == DB_TYPE_IDX && !addNodeBuffers(file)) return abandon(file);
  if (!dbCacheStart(file)) return abandon(file);
  dbCacheStore(file, 0, file->header->data, static_cast<uint16_t>(headerBytes));
  return file;
}

}  // namespace

DbFile* dbOpen(const char* directory, const char* fileName, const DbShape* expected) {
  return openFile(directory, fileName, expected, false);
}

DbFile* dbOpenReadOnly(const char* directory, const char* fileName, const DbShape* expected) {
  return openFile(directory, fileName, expected, true);
}

bool dbJournalPending(const char* directory, const char* fileName) {
  const char* path = dbMergePath(fileName, directory);
  if (!path) return false;
  std::string journal = dbJournalPath(path);
  int16_t handle = dbOsOpenReadOnly(journal.c_str());
  if (handle < 0) return false;
  char magic[8] = {};
  bool pending = dbOsReadAt(handle, 0, magic, sizeof magic) == 8 && std::memcmp(magic, "RFJRNL01", 8) == 0;
  dbOsClose(handle);
  return pending;
}

DbFile* dbClose(DbFile* file) {
  dbCheckFile(file);
  if (dbError) return nullptr;
  // After a rollback that could not be written the journal holds the change
  // and the next open undoes it; nothing more is written now.
  if (!file->readOnly && !(file->journal && file->journal->stuck) && headerChanged(file)) {
    dbWriteHeader(file);
    if (dbError) return nullptr;
  }
  // The header has been written whole. A close the system reports as failed
  // is not turned into a code: a set dbError after dbClose must keep meaning
  // that the file is still open and the record still the caller's.
  dbOsClose(file->fileHandle);
  dbFreeFile(file);
  return nullptr;
}

void dbFreeFile(DbFile* file) {
  if (!file) return;
  dbCloseJournal(file);
  dbCacheEnd(file);
  dbFreeBuffer(file->header);
  for (DbBuffer* b = file->nodeA; b;) b = dbFreeBuffer(b);
  dbFreeBuffer(file->nodeB);
  dbFreeBuffer(file->nodeC);
  delete file;
}
