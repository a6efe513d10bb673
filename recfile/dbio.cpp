// Handle table over the platform's DosFile.
#include "recfile/dbio.h"

#include <memory>
#include <new>
#include <vector>

#include "pc/files.h"

// Owns the open files and hands callers small integer handles that index a shared vector. The open
// calls funnel through openWith and keep, which place a file in a slot. Reads, writes, truncation,
// size and close first go through lookUp, so a stale or out-of-range handle gives an error result.
// Remove and rename work on paths and bypass the table.
DbIoCounters dbIoCounters;

namespace {

std::vector<std::unique_ptr<DosFile>>& table() {
  static std::vector<std::unique_ptr<DosFile>> files;
  return files;
}

// Null covers a negative handle, one past the end and a slot whose file was closed. The pointer is
// borrowed: the table keeps ownership until dbOsClose.
DosFile* lookUp(int16_t handle) {
  auto& files = table();
  if (handle < 0 || static_cast<size_t>(handle) >= files.size()) return nullptr;
  return files[static_cast<size_t>(handle)].get();
}

// Parks an open file in the first free slot.
int16_t keep(std::unique_ptr<DosFile> file) {
  auto& files = table();
  for (size_t i = 0; i < files.size(); ++i) {
    // Slots are reused, so a handle kept after its close may later name a different file.
    if (!files[i]) {
      files[i] = std::move(file);
      return static_cast<int16_t>(i);
    }
  }
  // With 32767 slots in use the next index would not fit the handle type; the highest handle given
  // out is 32766.
  if (files.size() >= 0x7FFF) return -1;
  files.push_back(std::move(file));
  return static_cast<int16_t>(files.size() - 1);
}

template <typename OpenFn>
int16_t openWith(OpenFn fn) {
  try {
    auto file = std::make_unique<DosFile>();
    if (!fn(*file)) return -1;
    return keep(std::move(file));
  } catch (const std::bad_alloc&) {
    // Covers both the new file object and growth of the table, so running out of memory looks like
    // a failed open.
    return -1;
  }
}

}  // namespace

static DosNames namesFor(bool asSpelled) { return asSpelled ? DosNames::AsSpelled : DosNames::AnyCase; }

int16_t dbOsCreate(const char* path, bool asSpelled) {
  return openWith(
      [path, asSpelled](DosFile& f) { return f.create(path, namesFor(asSpelled), DosShare::NodeLocked); });
}

int16_t dbOsOpen(const char* path, bool asSpelled) {
  return openWith([path, asSpelled](DosFile& f) {
    return f.open(path, DosAccess::ReadWrite, DosShare::NodeLocked, namesFor(asSpelled));
  });
}

int16_t dbOsOpenReadOnly(const char* path) {
  return openWith([path](DosFile& f) { return f.open(path, DosAccess::Read, DosShare::NodeLocked); });
}

int32_t dbOsReadAt(int16_t handle, uint32_t offset, void* buffer, uint32_t count) {
  DosFile* file = lookUp(handle);
  if (!file) return -1;
  int32_t n = file->readAt(offset, buffer, count);
  // A failed transfer is counted too, but adds no bytes; a bad handle returned before this.
  ++dbIoCounters.reads;
  if (n > 0) dbIoCounters.bytesRead += static_cast<uint64_t>(n);
  return n;
}

int32_t dbOsWriteAt(int16_t handle, uint32_t offset, const void* buffer, uint32_t count) {
  DosFile* file = lookUp(handle);
  if (!file) return -1;
  int32_t n = file->writeAt(offset, buffer, count);
  ++dbIoCounters.writes;
  if (n > 0) dbIoCounters.bytesWritten += static_cast<uint64_t>(n);
  return n;
}

bool dbOsClose(int16_t handle) {
  DosFile* file = lookUp(handle);
  if (!file) return false;
  bool ok = file->close();
  // The slot is freed even when the close failed, so the handle must not be used again.
  table()[static_cast<size_t>(handle)].reset();
  return ok;
}

bool dbOsTruncate(int16_t handle, uint32_t length) {
  DosFile* file = lookUp(handle);
  return file && file->truncate(length);
}

int64_t dbOsSize(int16_t handle) {
  DosFile* file = lookUp(handle);
  return file ? file->size() : -1;
}

bool dbOsRemove(const char* path) { return dosDelete(path); }

bool dbOsRename(const char* from, const char* to) { return dosRename(from, to); }
