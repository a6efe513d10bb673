// Record-file benchmark: add, find, walk and delete of 32-byte records with
// 26-byte text keys, for 1k, 10k and 100k records, against SQLite doing the
// same work in the same run: a WITHOUT ROWID table keyed on the 26 bytes,
// every operation its own autocommit statement, journal off and synchronous
// off, so that neither side syncs.
//
// Reported per operation: operations per second, bytes read and written, and
// OS calls. For the record file these are the system calls of the file
// services (each block transfer is one positioned read or write). For SQLite
// they are the calls its OS layer makes (read, write, truncate, sync, size,
// lock, unlock, reserved-lock check, access), counted by a pass-through VFS;
// each is at most one system call.
//
// Usage: recfile_bench [folder]   (default: the system's temporary folder)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recfile/db.h"
#include "recfile/dbio.h"
#include "terminal/platform/files.h"

namespace {

constexpr int RECORD_LENGTH = 32;
constexpr int KEY_LENGTH = 26;

// ---------------------------------------------------------------- counting VFS
struct OsCounters {
  uint64_t calls = 0;
  uint64_t bytesRead = 0;
  uint64_t bytesWritten = 0;
};
OsCounters sqliteCounters;

struct CountingFile {
  sqlite3_file base;
  sqlite3_file* real;  // storage follows this struct
};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
sqlite3_io_methods countingMethods;

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

int cClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int cRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  ++sqliteCounters.calls;
  sqliteCounters.bytesRead += static_cast<uint64_t>(amount);
  return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int cWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  ++sqliteCounters.calls;
  sqliteCounters.bytesWritten += static_cast<uint64_t>(amount);
  return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int cTruncate(sqlite3_file* f, sqlite3_int64 size) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int cSync(sqlite3_file* f, int flags) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int cFileSize(sqlite3_file* f, sqlite3_int64* size) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int cLock(sqlite3_file* f, int level) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xLock(realOf(f), level);
}
int cUnlock(sqlite3_file* f, int level) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int cCheckReserved(sqlite3_file* f, int* out) {
  ++sqliteCounters.calls;
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int cFileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int cSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int cDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

int cOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* c = reinterpret_cast<CountingFile*>(f);
  c->real = reinterpret_cast<sqlite3_file*>(c + 1);
  ++sqliteCounters.calls;
  int rc = realVfs->xOpen(realVfs, name, c->real, flags, outFlags);
  c->base.pMethods = rc == SQLITE_OK && c->real->pMethods ? &countingMethods : nullptr;
  return rc;
}
int cDelete(sqlite3_vfs*, const char* name, int syncDir) {
  ++sqliteCounters.calls;
  return realVfs->xDelete(realVfs, name, syncDir);
}
int cAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  ++sqliteCounters.calls;
  return realVfs->xAccess(realVfs, name, flags, out);
}
int cFullPath(sqlite3_vfs*, const char* name, int n, char* out) {
  return realVfs->xFullPathname(realVfs, name, n, out);
}
int cRandom(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int cSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int cTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int cLastError(sqlite3_vfs*, int n, char* out) {
  return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, n, out) : 0;
}

void registerCountingVfs() {
  realVfs = sqlite3_vfs_find(nullptr);
  countingMethods = sqlite3_io_methods{};
  countingMethods.iVersion = 1;  // no shared memory, no memory map: neither is used here
  countingMethods.xClose = cClose;
  countingMethods.xRead = cRead;
  countingMethods.xWrite = cWrite;
  countingMethods.xTruncate = cTruncate;
  countingMethods.xSync = cSync;
  countingMethods.xFileSize = cFileSize;
  countingMethods.xLock = cLock;
  countingMethods.xUnlock = cUnlock;
  countingMethods.xCheckReservedLock = cCheckReserved;
  countingMethods.xFileControl = cFileControl;
  countingMethods.xSectorSize = cSectorSize;
  countingMethods.xDeviceCharacteristics = cDevice;
  countingVfs = sqlite3_vfs{};
  countingVfs.iVersion = 1;
  countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + realVfs->szOsFile;
  countingVfs.mxPathname = realVfs->mxPathname;
  countingVfs.zName = "counting";
  countingVfs.xOpen = cOpen;
  countingVfs.xDelete = cDelete;
  countingVfs.xAccess = cAccess;
  countingVfs.xFullPathname = cFullPath;
  countingVfs.xRandomness = cRandom;
  countingVfs.xSleep = cSleep;
  countingVfs.xCurrentTime = cTime;
  countingVfs.xGetLastError = cLastError;
  sqlite3_vfs_register(&countingVfs, 0);
}

// ---------------------------------------------------------------- measuring
struct Result {
  double seconds = 0;
  uint64_t ops = 0, calls = 0, bytesRead = 0, bytesWritten = 0;
  double opsPerSecond() const { return ops / seconds; }
};

OsCounters recfileCounters() {
  return {DosFile::systemCalls, dbIoCounters.bytesRead, dbIoCounters.bytesWritten};
}

template <typename Counters, typename Work>
Result measure(uint64_t ops, Counters counters, Work work) {
  OsCounters before = counters();
  auto start = std::chrono::steady_clock::now();
  work();
  auto stop = std::chrono::steady_clock::now();
  OsCounters after = counters();
  Result r;
  r.seconds = std::chrono::duration<double>(stop - start).count();
  r.ops = ops;
  r.calls = after.calls - before.calls;
  r.bytesRead = after.bytesRead - before.bytesRead;
  r.bytesWritten = after.bytesWritten - before.bytesWritten;
  return r;
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "recfile_bench: %s (db %d \"%s\")\n", what, dbError, dbErrorText(dbError));
  std::exit(1);
}

// Records: a distinct 26-byte text key, NUL-filled, then 6 payload bytes.
std::vector<std::vector<uint8_t>> makeRecords(int n, std::mt19937& rng) {
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> r(RECORD_LENGTH, 0);
    char key[48];
    std::snprintf(key, sizeof key, "CALLER %010u %06d", static_cast<unsigned>(rng()), i);
    std::memcpy(r.data(), key, std::min<size_t>(std::strlen(key), KEY_LENGTH));
    for (int b = KEY_LENGTH; b < RECORD_LENGTH; ++b) r[b] = static_cast<uint8_t>(i + b);
    records.push_back(r);
  }
  return records;
}

struct Row {
  const char* op;
  Result ours, sqlite;
};
// For reference: SQLite stepping one statement over the whole table, which
// the record file's one-call-per-record interface has no counterpart for.
Result sqliteScan;

std::vector<Row> runSize(int n, const std::filesystem::path& folder) {
  std::mt19937 rng(1000u + static_cast<unsigned>(n));
  auto records = makeRecords(n, rng);
  auto findOrder = records;
  std::shuffle(findOrder.begin(), findOrder.end(), rng);
  auto deleteOrder = records;
  std::shuffle(deleteOrder.begin(), deleteOrder.end(), rng);
  const uint64_t ops = static_cast<uint64_t>(n);
  std::vector<Row> rows = {{"add"}, {"find"}, {"walk"}, {"delete"}};

  // The record file.
  const std::string ourPath = (folder / "bench.dat").string();
  DbFile* f = dbCreate("", ourPath.c_str(), "IDX ,REC=32,KEY=26,NODUPS");
  if (!f) die("create");
  uint8_t out[RECORD_LENGTH];
  rows[0].ours = measure(ops, recfileCounters, [&] {
    for (auto& r : records)
      if (dbAdd(f, r.data(), 0) == 0) die("add");
  });
  rows[1].ours = measure(ops, recfileCounters, [&] {
    for (auto& r : findOrder) {
      dbFind(f, out, r.data(), 0);
      if (dbError) die("find");
    }
  });
  rows[2].ours = measure(ops, recfileCounters, [&] {
    uint64_t seen = 0;
    for (dbFirst(f, out, nullptr); !dbError; dbNext(f, out, nullptr)) ++seen;
    if (seen != ops) die("walk");
  });
  rows[3].ours = measure(ops, recfileCounters, [&] {
    for (auto& r : deleteOrder) {
      dbFind(f, out, r.data(), 0);
      if (!dbError) dbDelete(f);
      if (dbError) die("delete");
    }
  });
  dbClose(f);
  std::filesystem::remove(ourPath);

  // SQLite.
  const std::string sqlPath = (folder / "bench.sqlite").string();
  std::filesystem::remove(sqlPath);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(sqlPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      "counting") != SQLITE_OK)
    die("sqlite open");
  sqlite3_exec(db,
               "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
               "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID;",
               nullptr, nullptr, nullptr);
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    return s;
  };
  sqlite3_stmt* insert = prepare("INSERT INTO t(k, v) VALUES(?1, ?2)");
  sqlite3_stmt* select = prepare("SELECT v FROM t WHERE k = ?1");
  sqlite3_stmt* first = prepare("SELECT k, v FROM t ORDER BY k LIMIT 1");
  sqlite3_stmt* next = prepare("SELECT k, v FROM t WHERE k > ?1 ORDER BY k LIMIT 1");
  sqlite3_stmt* remove = prepare("DELETE FROM t WHERE k = ?1");
  auto counters = [] { return sqliteCounters; };
  auto bindKey = [](sqlite3_stmt* s, const uint8_t* key) {
    sqlite3_bind_blob(s, 1, key, KEY_LENGTH, SQLITE_STATIC);
  };
  rows[0].sqlite = measure(ops, counters, [&] {
    for (auto& r : records) {
      bindKey(insert, r.data());
      sqlite3_bind_blob(insert, 2, r.data() + KEY_LENGTH, RECORD_LENGTH - KEY_LENGTH, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) die("sqlite insert");
      sqlite3_reset(insert);
    }
  });
  rows[1].sqlite = measure(ops, counters, [&] {
    for (auto& r : findOrder) {
      bindKey(select, r.data());
      if (sqlite3_step(select) != SQLITE_ROW) die("sqlite select");
      std::memcpy(out + KEY_LENGTH, sqlite3_column_blob(select, 0), RECORD_LENGTH - KEY_LENGTH);
      sqlite3_reset(select);
    }
  });
  rows[2].sqlite = measure(ops, counters, [&] {
    // Each step is its own statement, as each dbNext is its own call.
    uint64_t seen = 0;
    uint8_t key[KEY_LENGTH];
    sqlite3_stmt* s = first;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::memcpy(key, sqlite3_column_blob(s, 0), KEY_LENGTH);
      sqlite3_reset(s);
      ++seen;
      s = next;
      bindKey(s, key);
    }
    sqlite3_reset(s);
    if (seen != ops) die("sqlite walk");
  });
  sqlite3_stmt* scan = prepare("SELECT k, v FROM t ORDER BY k");
  sqliteScan = measure(ops, counters, [&] {
    uint64_t seen = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) ++seen;
    sqlite3_reset(scan);
    if (seen != ops) die("sqlite scan");
  });
  sqlite3_finalize(scan);
  rows[3].sqlite = measure(ops, counters, [&] {
    for (auto& r : deleteOrder) {
      bindKey(remove, r.data());
      if (sqlite3_step(remove) != SQLITE_DONE || sqlite3_changes(db) != 1) die("sqlite delete");
      sqlite3_reset(remove);
    }
  });
  for (sqlite3_stmt* s : {insert, select, first, next, remove}) sqlite3_finalize(s);
  sqlite3_close(db);
  std::filesystem::remove(sqlPath);
  return rows;
}

void print(int n, const std::vector<Row>& rows) {
  std::printf("\n%d records\n", n);
  std::printf("%-7s %-8s %12s %10s %10s %10s %9s\n", "op", "engine", "ops/s", "calls/op",
              "read B/op", "write B/op", "ratio");
  for (const Row& row : rows) {
    for (int e = 0; e < 2; ++e) {
      const Result& r = e == 0 ? row.ours : row.sqlite;
      double ratio = row.ours.opsPerSecond() / row.sqlite.opsPerSecond();
      std::printf("%-7s %-8s %12.0f %10.2f %10.1f %10.1f", row.op, e == 0 ? "recfile" : "sqlite",
                  r.opsPerSecond(), double(r.calls) / r.ops, double(r.bytesRead) / r.ops,
                  double(r.bytesWritten) / r.ops);
      if (e == 0) std::printf(" %8.2fx", ratio);
      std::printf("\n");
    }
  }
  std::printf("(SQLite one-statement scan for reference: %.0f rows/s)\n", sqliteScan.opsPerSecond());
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  folder /= "recfile-bench";
  std::filesystem::create_directories(folder);
  registerCountingVfs();
  std::printf("recfile vs SQLite %s; ratio = recfile ops/s / SQLite ops/s\n", sqlite3_libversion());
  for (int n : {1000, 10000, 100000}) print(n, runSize(n, folder));
  std::filesystem::remove_all(folder);
  return 0;
}
