// The library's one door to the file services: a small table of open files
// addressed by a 16-bit handle, as the file record stores it, and counters of
// the block transfers for the benchmark. Every transfer is one positioned read
// or write of the file services, that is one system call.
//
// Results: handles are >= 0, -1 when the file cannot be opened or created;
// transfer counts are bytes moved, -1 on error.
//
// Every file is opened node locked (files.h): the library's files are read
// and written only under the caller's lock file, and on a folder shared by
// several machines each open sees what the last holder left.
#pragma once

#include <cstdint>

// create or truncate, read and write; `asSpelled`: the name is not looked up
// without regard to case (the library's own side files)
int16_t dbOsCreate(const char* path, bool asSpelled = false);
int16_t dbOsOpen(const char* path, bool asSpelled = false);  // existing file, read and write
int16_t dbOsOpenReadOnly(const char* path);                  // existing file, reading only
int32_t dbOsReadAt(int16_t handle, uint32_t offset, void* buffer, uint32_t count);
int32_t dbOsWriteAt(int16_t handle, uint32_t offset, const void* buffer, uint32_t count);
bool dbOsClose(int16_t handle);  // false when the close reported an error
bool dbOsTruncate(int16_t handle, uint32_t length);  // sets the file's length
int64_t dbOsSize(int16_t handle);                    // -1 on error
bool dbOsRemove(const char* path);                   // false when nothing was removed
bool dbOsRename(const char* from, const char* to);   // replaces an existing `to`

struct DbIoCounters {
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t bytesRead = 0;
  uint64_t bytesWritten = 0;
};
extern DbIoCounters dbIoCounters;
