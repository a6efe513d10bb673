// Record-file benchmark: 32-byte records with 26-byte text keys, for 1k, 10k
// and 100k records, beside SQLite and LMDB doing the same work in the same
// run.
//
// Work, per engine:
//   add     each record its own operation (SQLite: autocommit statement;
//           LMDB: write transaction)
//   find    every key once, in another order, within one open
//   walk    every record in key order within one open (SQLite: one
//           statement stepped to the end, its streaming cursor; LMDB: a
//           cursor in one read transaction)
//   door r  the door's read pattern: open, find, close
//   door w  the door's write pattern: open, find, update, close
//   delete  every key, in a third order
// Neither side syncs: SQLite runs with journal_mode=OFF and synchronous=OFF,
// LMDB with MDB_NOSYNC | MDB_NOMETASYNC, the record file never forces data
// to the disk. Each engine keeps its own locking (SQLite's fcntl locks,
// LMDB's lock file); the record file relies on the door's lock file, which
// is not part of the work.
//
// System calls are counted the same way for all three: the whole work runs a
// second time in a child process traced with ptrace, and every system call
// entry between two marks counts. LMDB reads through a memory map, so its
// page faults are printed too (minor faults from getrusage, in the timed run).
// For the record file the block reads per operation are printed as well.
//
// Either yardstick may be missing from the build (its development package not
// installed): its rows are left out, with one line saying so.
//
// Usage: recfile_bench [folder] [--no-count]   (default: the temporary folder)
#if TALLYKIN_HAVE_LMDB
#include <lmdb.h>
#endif
#if TALLYKIN_HAVE_SQLITE
#include <sqlite3.h>
#endif
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "recfile/db.h"
#include "recfile/dbio.h"

namespace {

constexpr int RECORD_LENGTH = 32;
constexpr int KEY_LENGTH = 26;
constexpr int VALUE_LENGTH = RECORD_LENGTH - KEY_LENGTH;
constexpr int DOOR_SESSIONS = 2000;  // door pattern repetitions per size (at most n)

// ---------------------------------------------------------------- counting
// The traced child marks the end of each measured piece of work with a
// system call none of the engines makes with this argument.
constexpr long MARK = 0x7A11B;
bool traced = false;

void mark() {
  if (traced) syscall(SYS_getpriority, MARK, 0);
}

// Runs `work` in a traced child and returns the system calls counted between
// its marks, in order. Empty when tracing is not possible here.
std::vector<uint64_t> countSystemCalls(const std::function<void()>& work) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    raise(SIGSTOP);
    traced = true;
    work();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return {};
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  std::vector<uint64_t> counts;
  uint64_t count = 0;
  bool entry = true;
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    long signal = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (entry) {
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (regs.orig_rax == SYS_getpriority && static_cast<long>(regs.rdi) == MARK) {
          counts.push_back(count);
          count = 0;
        } else {
          ++count;
        }
      }
      entry = !entry;
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(signal));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return counts;
}

// ---------------------------------------------------------------- measuring
struct Result {
  double seconds = 0;
  uint64_t ops = 0;
  uint64_t faults = 0;
  uint64_t blockReads = 0;  // record file only
  uint64_t calls = 0;       // filled from the traced run
  double perSecond() const { return ops / seconds; }
};

std::vector<Result*> inOrder;  // every Result in the order its work ran

uint64_t minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<uint64_t>(u.ru_minflt);
}

template <typename Work>
void measure(Result& r, uint64_t ops, Work work) {
  const uint64_t faults = minorFaults();
  const uint64_t reads = dbIoCounters.reads;
  auto start = std::chrono::steady_clock::now();
  work();
  auto stop = std::chrono::steady_clock::now();
  mark();
  r.seconds = std::chrono::duration<double>(stop - start).count();
  r.ops = ops;
  r.faults = minorFaults() - faults;
  r.blockReads = dbIoCounters.reads - reads;
  inOrder.push_back(&r);
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "recfile_bench: %s (db %d \"%s\")\n", what, dbError, dbErrorText(dbError));
  std::exit(1);
}

using Record = std::vector<uint8_t>;

// Records: a distinct 26-byte text key, NUL-filled, then 6 payload bytes.
std::vector<Record> makeRecords(int n, std::mt19937& rng) {
  std::vector<Record> records;
  for (int i = 0; i < n; ++i) {
    Record r(RECORD_LENGTH, 0);
    char key[48];
    std::snprintf(key, sizeof key, "CALLER %010u %06d", static_cast<unsigned>(rng()), i);
    std::memcpy(r.data(), key, std::min<size_t>(std::strlen(key), KEY_LENGTH));
    for (int b = KEY_LENGTH; b < RECORD_LENGTH; ++b) r[b] = static_cast<uint8_t>(i + b);
    records.push_back(r);
  }
  return records;
}

struct Work {
  std::vector<Record> addOrder, findOrder, deleteOrder, doorOrder;
};

enum Op { ADD, FIND, WALK, DOOR_READ, DOOR_WRITE, DELETE, OPS };
const char* const OP_NAMES[OPS] = {"add", "find", "walk", "door r", "door w", "delete"};
enum Engine { RECFILE, SQLITE, LMDB, ENGINES };
const char* const ENGINE_NAMES[ENGINES] = {"recfile", "sqlite", "lmdb"};
const bool ENGINE_BUILT[ENGINES] = {true, TALLYKIN_HAVE_SQLITE != 0, TALLYKIN_HAVE_LMDB != 0};

struct SizeResults {
  int n = 0;
  Result r[OPS][ENGINES];
};

// ---------------------------------------------------------------- record file
void runRecfile(const Work& w, const std::filesystem::path& folder, Result* r) {
  const std::string path = (folder / "bench.dat").string();
  const uint64_t n = w.addOrder.size(), sessions = w.doorOrder.size();
  uint8_t out[RECORD_LENGTH];
  DbFile* f = dbCreate("", path.c_str(), "IDX ,REC=32,KEY=26,NODUPS");
  if (!f) die("create");
  measure(r[ADD], n, [&] {
    for (const Record& rec : w.addOrder)
      if (dbAdd(f, rec.data(), 0) == 0) die("add");
  });
  dbClose(f);
  f = dbOpen("", path.c_str());
  if (!f) die("open");
  measure(r[FIND], n, [&] {
    for (const Record& rec : w.findOrder) {
      dbFind(f, out, rec.data(), 0);
      if (dbError) die("find");
    }
  });
  dbClose(f);
  f = dbOpen("", path.c_str());
  measure(r[WALK], n, [&] {
    uint64_t seen = 0;
    for (dbFirst(f, out, nullptr); !dbError; dbNext(f, out, nullptr)) ++seen;
    if (seen != n) die("walk");
  });
  dbClose(f);
  measure(r[DOOR_READ], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      DbFile* d = dbOpen("", path.c_str());
      if (!d) die("door open");
      dbFind(d, out, rec.data(), KEY_LENGTH);
      if (dbError) die("door find");
      dbClose(d);
    }
  });
  measure(r[DOOR_WRITE], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      DbFile* d = dbOpen("", path.c_str());
      if (!d) die("door open");
      dbFind(d, out, rec.data(), KEY_LENGTH);
      out[RECORD_LENGTH - 1] ^= 1;
      if (!dbError) dbUpdate(d, out);
      if (dbError) die("door update");
      dbClose(d);
    }
  });
  f = dbOpen("", path.c_str());
  measure(r[DELETE], n, [&] {
    for (const Record& rec : w.deleteOrder) {
      dbFind(f, out, rec.data(), 0);
      if (!dbError) dbDelete(f);
      if (dbError) die("delete");
    }
  });
  dbClose(f);
  std::filesystem::remove(path);
}

// ---------------------------------------------------------------- SQLite
#if TALLYKIN_HAVE_SQLITE
sqlite3* sqliteOpen(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    die("sqlite open");
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  return s;
}

void bindKey(sqlite3_stmt* s, const uint8_t* key) { sqlite3_bind_blob(s, 1, key, KEY_LENGTH, SQLITE_STATIC); }

void runSqlite(const Work& w, const std::filesystem::path& folder, Result* r) {
  const std::string path = (folder / "bench.sqlite").string();
  std::filesystem::remove(path);
  const uint64_t n = w.addOrder.size(), sessions = w.doorOrder.size();
  uint8_t out[RECORD_LENGTH];
  sqlite3* db = sqliteOpen(path);
  sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = prepare(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
  measure(r[ADD], n, [&] {
    for (const Record& rec : w.addOrder) {
      bindKey(insert, rec.data());
      sqlite3_bind_blob(insert, 2, rec.data() + KEY_LENGTH, VALUE_LENGTH, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) die("sqlite insert");
      sqlite3_reset(insert);
    }
  });
  sqlite3_finalize(insert);
  sqlite3_stmt* select = prepare(db, "SELECT v FROM t WHERE k = ?1");
  measure(r[FIND], n, [&] {
    for (const Record& rec : w.findOrder) {
      bindKey(select, rec.data());
      if (sqlite3_step(select) != SQLITE_ROW) die("sqlite select");
      std::memcpy(out + KEY_LENGTH, sqlite3_column_blob(select, 0), VALUE_LENGTH);
      sqlite3_reset(select);
    }
  });
  sqlite3_finalize(select);
  sqlite3_stmt* scan = prepare(db, "SELECT k, v FROM t ORDER BY k");
  measure(r[WALK], n, [&] {
    uint64_t seen = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      std::memcpy(out, sqlite3_column_blob(scan, 0), KEY_LENGTH);
      std::memcpy(out + KEY_LENGTH, sqlite3_column_blob(scan, 1), VALUE_LENGTH);
      ++seen;
    }
    if (seen != n) die("sqlite walk");
  });
  sqlite3_finalize(scan);
  sqlite3_close(db);
  // A door's session: a connection of its own, one statement for its find.
  auto doorSelect = [&](sqlite3* d, const Record& rec) {
    sqlite3_stmt* s = prepare(d, "SELECT v FROM t WHERE k = ?1");
    bindKey(s, rec.data());
    if (sqlite3_step(s) != SQLITE_ROW) die("sqlite door select");
    std::memcpy(out + KEY_LENGTH, sqlite3_column_blob(s, 0), VALUE_LENGTH);
    sqlite3_finalize(s);
  };
  measure(r[DOOR_READ], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      sqlite3* d = sqliteOpen(path);
      doorSelect(d, rec);
      sqlite3_close(d);
    }
  });
  measure(r[DOOR_WRITE], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      sqlite3* d = sqliteOpen(path);
      doorSelect(d, rec);
      out[RECORD_LENGTH - 1] ^= 1;
      sqlite3_stmt* u = prepare(d, "UPDATE t SET v = ?2 WHERE k = ?1");
      bindKey(u, rec.data());
      sqlite3_bind_blob(u, 2, out + KEY_LENGTH, VALUE_LENGTH, SQLITE_STATIC);
      if (sqlite3_step(u) != SQLITE_DONE) die("sqlite door update");
      sqlite3_finalize(u);
      sqlite3_close(d);
    }
  });
  db = sqliteOpen(path);
  sqlite3_stmt* remove = prepare(db, "DELETE FROM t WHERE k = ?1");
  measure(r[DELETE], n, [&] {
    for (const Record& rec : w.deleteOrder) {
      bindKey(remove, rec.data());
      if (sqlite3_step(remove) != SQLITE_DONE || sqlite3_changes(db) != 1) die("sqlite delete");
      sqlite3_reset(remove);
    }
  });
  sqlite3_finalize(remove);
  sqlite3_close(db);
  std::filesystem::remove(path);
}

#endif  // TALLYKIN_HAVE_SQLITE

// ---------------------------------------------------------------- LMDB
#if TALLYKIN_HAVE_LMDB
struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
};

Lmdb lmdbOpen(const std::string& path) {
  Lmdb l;
  if (mdb_env_create(&l.env) != 0) die("lmdb env");
  mdb_env_set_mapsize(l.env, size_t{1} << 30);
  if (mdb_env_open(l.env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOMETASYNC, 0644) != 0)
    die("lmdb open");
  MDB_txn* txn = nullptr;
  mdb_txn_begin(l.env, nullptr, 0, &txn);
  if (mdb_dbi_open(txn, nullptr, 0, &l.dbi) != 0) die("lmdb dbi");
  mdb_txn_commit(txn);
  return l;
}

MDB_val val(const uint8_t* p, size_t n) { return MDB_val{n, const_cast<uint8_t*>(p)}; }

void runLmdb(const Work& w, const std::filesystem::path& folder, Result* r) {
  const std::string path = (folder / "bench.mdb").string();
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-lock");
  const uint64_t n = w.addOrder.size(), sessions = w.doorOrder.size();
  uint8_t out[RECORD_LENGTH];
  Lmdb l = lmdbOpen(path);
  measure(r[ADD], n, [&] {
    for (const Record& rec : w.addOrder) {
      MDB_txn* txn = nullptr;
      mdb_txn_begin(l.env, nullptr, 0, &txn);
      MDB_val k = val(rec.data(), KEY_LENGTH), v = val(rec.data() + KEY_LENGTH, VALUE_LENGTH);
      if (mdb_put(txn, l.dbi, &k, &v, MDB_NOOVERWRITE) != 0) die("lmdb put");
      if (mdb_txn_commit(txn) != 0) die("lmdb commit");
    }
  });
  measure(r[FIND], n, [&] {
    MDB_txn* txn = nullptr;
    mdb_txn_begin(l.env, nullptr, MDB_RDONLY, &txn);
    mdb_txn_reset(txn);
    for (const Record& rec : w.findOrder) {
      // Each find its own read transaction, as each dbFind stands alone.
      if (mdb_txn_renew(txn) != 0) die("lmdb renew");
      MDB_val k = val(rec.data(), KEY_LENGTH), v;
      if (mdb_get(txn, l.dbi, &k, &v) != 0) die("lmdb get");
      std::memcpy(out + KEY_LENGTH, v.mv_data, VALUE_LENGTH);
      mdb_txn_reset(txn);
    }
    mdb_txn_abort(txn);
  });
  measure(r[WALK], n, [&] {
    MDB_txn* txn = nullptr;
    mdb_txn_begin(l.env, nullptr, MDB_RDONLY, &txn);
    MDB_cursor* c = nullptr;
    mdb_cursor_open(txn, l.dbi, &c);
    MDB_val k, v;
    uint64_t seen = 0;
    for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      std::memcpy(out, k.mv_data, KEY_LENGTH);
      std::memcpy(out + KEY_LENGTH, v.mv_data, VALUE_LENGTH);
      ++seen;
    }
    mdb_cursor_close(c);
    mdb_txn_abort(txn);
    if (seen != n) die("lmdb walk");
  });
  mdb_env_close(l.env);
  measure(r[DOOR_READ], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      Lmdb d = lmdbOpen(path);
      MDB_txn* txn = nullptr;
      mdb_txn_begin(d.env, nullptr, MDB_RDONLY, &txn);
      MDB_val k = val(rec.data(), KEY_LENGTH), v;
      if (mdb_get(txn, d.dbi, &k, &v) != 0) die("lmdb door get");
      std::memcpy(out + KEY_LENGTH, v.mv_data, VALUE_LENGTH);
      mdb_txn_abort(txn);
      mdb_env_close(d.env);
    }
  });
  measure(r[DOOR_WRITE], sessions, [&] {
    for (const Record& rec : w.doorOrder) {
      Lmdb d = lmdbOpen(path);
      MDB_txn* txn = nullptr;
      mdb_txn_begin(d.env, nullptr, 0, &txn);
      MDB_val k = val(rec.data(), KEY_LENGTH), v;
      if (mdb_get(txn, d.dbi, &k, &v) != 0) die("lmdb door get");
      std::memcpy(out + KEY_LENGTH, v.mv_data, VALUE_LENGTH);
      out[RECORD_LENGTH - 1] ^= 1;
      MDB_val nv = val(out + KEY_LENGTH, VALUE_LENGTH);
      if (mdb_put(txn, d.dbi, &k, &nv, 0) != 0 || mdb_txn_commit(txn) != 0) die("lmdb door put");
      mdb_env_close(d.env);
    }
  });
  l = lmdbOpen(path);
  measure(r[DELETE], n, [&] {
    for (const Record& rec : w.deleteOrder) {
      MDB_txn* txn = nullptr;
      mdb_txn_begin(l.env, nullptr, 0, &txn);
      MDB_val k = val(rec.data(), KEY_LENGTH);
      if (mdb_del(txn, l.dbi, &k, nullptr) != 0) die("lmdb del");
      if (mdb_txn_commit(txn) != 0) die("lmdb commit");
    }
  });
  mdb_env_close(l.env);
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-lock");
}

#endif  // TALLYKIN_HAVE_LMDB

// ---------------------------------------------------------------- driver
std::vector<SizeResults> runAll(const std::filesystem::path& folder) {
  std::vector<SizeResults> all;
  inOrder.clear();
  all.reserve(3);
  for (int n : {1000, 10000, 100000}) {
    std::mt19937 rng(1000u + static_cast<unsigned>(n));
    Work w;
    w.addOrder = makeRecords(n, rng);
    w.findOrder = w.addOrder;
    std::shuffle(w.findOrder.begin(), w.findOrder.end(), rng);
    w.deleteOrder = w.addOrder;
    std::shuffle(w.deleteOrder.begin(), w.deleteOrder.end(), rng);
    w.doorOrder.assign(w.deleteOrder.begin(), w.deleteOrder.begin() + std::min(n, DOOR_SESSIONS));
    all.emplace_back();
    SizeResults& s = all.back();
    s.n = n;
    Result byEngine[ENGINES][OPS];
    runRecfile(w, folder, byEngine[RECFILE]);
#if TALLYKIN_HAVE_SQLITE
    runSqlite(w, folder, byEngine[SQLITE]);
#endif
#if TALLYKIN_HAVE_LMDB
    runLmdb(w, folder, byEngine[LMDB]);
#endif
    for (int e = 0; e < ENGINES; ++e)
      for (int op = 0; op < OPS; ++op) s.r[op][e] = byEngine[e][op];
    // inOrder pointed into byEngine: repoint to the copies.
    for (Result*& p : inOrder)
      for (int e = 0; e < ENGINES; ++e)
        if (p >= byEngine[e] && p < byEngine[e] + OPS) p = &s.r[p - byEngine[e]][e];
  }
  return all;
}

void print(const SizeResults& s, bool counted) {
  std::printf("\n%d records\n", s.n);
  std::printf("%-7s %-8s %12s %10s %10s %9s %9s\n", "op", "engine", "ops/s", "calls/op", "faults/op",
              "vs sqlite", "vs lmdb");
  for (int op = 0; op < OPS; ++op) {
    for (int e = 0; e < ENGINES; ++e) {
      if (!ENGINE_BUILT[e]) continue;
      const Result& r = s.r[op][e];
      std::printf("%-7s %-8s %12.0f ", OP_NAMES[op], ENGINE_NAMES[e], r.perSecond());
      if (counted) std::printf("%10.2f ", double(r.calls) / r.ops);
      else std::printf("%10s ", "-");
      std::printf("%10.2f", double(r.faults) / r.ops);
      if (e == RECFILE)
        for (int other : {SQLITE, LMDB}) {
          if (ENGINE_BUILT[other]) std::printf(" %8.2fx", r.perSecond() / s.r[op][other].perSecond());
          else std::printf(" %9s", "-");
        }
      std::printf("\n");
    }
  }
  const Result& find = s.r[FIND][RECFILE];
  const Result& walk = s.r[WALK][RECFILE];
  const Result& door = s.r[DOOR_READ][RECFILE];
  std::printf("recfile block reads: find %.3f/op within one open, walk %.3f/record, door r %.2f/session\n",
              double(find.blockReads) / find.ops, double(walk.blockReads) / walk.ops,
              double(door.blockReads) / door.ops);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  bool count = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-count") == 0) count = false;
    else folder = argv[i];
  }
  folder /= "recfile-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::string against;
#if TALLYKIN_HAVE_SQLITE
  against += std::string(" SQLite ") + sqlite3_libversion() + " (streaming cursor for the walk)";
#else
  std::printf("SQLite comparison skipped: built without its development package (libsqlite3-dev)\n");
#endif
#if TALLYKIN_HAVE_LMDB
  against += std::string(against.empty() ? " " : " and ") + mdb_version(nullptr, nullptr, nullptr);
#else
  std::printf("LMDB comparison skipped: built without its development package (liblmdb-dev)\n");
#endif
  if (!against.empty()) std::printf("recfile vs%s; ratio = recfile ops/s / theirs\n", against.c_str());
  std::vector<uint64_t> calls;
  if (count) {
    calls = countSystemCalls([&] { runAll(folder); });
    if (calls.empty()) std::printf("(system calls not counted: tracing is not possible here)\n");
  }
  std::vector<SizeResults> all = runAll(folder);
  const bool counted = calls.size() == inOrder.size();
  if (counted)
    for (size_t i = 0; i < calls.size(); ++i) inOrder[i]->calls = calls[i];
  for (const SizeResults& s : all) print(s, counted);
  std::filesystem::remove_all(folder);
  return 0;
}
