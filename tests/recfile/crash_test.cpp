// A change stopped at any of its writes, by a kill or by a failing write,
// leaves the file wholly as before or wholly as after it, byte for byte, and
// the file goes on working.
//
// Each change runs once undisturbed to learn the bytes before and after it.
// Then, for every write index n of open + change + close:
// - a child process is ended just before its nth write (as a kill would end
//   it); the next open must give the bytes before or after, and where it gives
//   the bytes before, making the change again must give the bytes after;
// - in this process the nth write of the change fails: the change must report
//   the failure, the file must read as before, and the same change made again
//   on the same open file must give the bytes after.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "recfile/db.h"
#include "pc/files.h"
#include "tests/recfile/recfile_support.h"

namespace {

constexpr int KILLED = 77;
constexpr const char* PATH = "x.dat";
constexpr const char* JOURNAL = "x.dat.jnl";

std::string key(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "k%02d", n);
  return text;
}

struct Change {
  std::string name;
  std::function<void(DbFile*)> run;  // leaves dbError as the change left it
};

Change addKey(int n) {
  return {"add " + key(n), [n](DbFile* f) {
            Bytes r = makeRecord(f->info.recordLength, f->info.keyLength, key(n), 1000u + n);
            dbAdd(f, r.data(), 0);
          }};
}

void findKey(DbFile* f, int n) {
  Bytes k = makeRecord(f->info.keyLength, f->info.keyLength, key(n));
  Bytes out(f->info.recordLength);
  dbFind(f, out.data(), k.data(), 0);
}

Change deleteKey(int n) {
  return {"delete " + key(n), [n](DbFile* f) {
            findKey(f, n);
            if (!dbError) dbDelete(f);
          }};
}

Change updateKey(int n) {
  return {"update " + key(n), [n](DbFile* f) {
            findKey(f, n);
            Bytes r = makeRecord(f->info.recordLength, f->info.keyLength, key(n), 5000u + n);
            if (!dbError) dbUpdate(f, r.data());
          }};
}

class RecfileCrash : public RecfileTest {
 protected:
  // Builds the fixture from keys k%02d of `keys` and then deletes `gone`
  // (leaving blocks on the free list); returns its bytes.
  Bytes fixture(const char* descriptor, const std::vector<int>& keys, const std::vector<int>& gone) {
    std::vector<std::string> k;
    for (int n : keys) k.push_back(key(n));
    buildFile(PATH, descriptor, k);
    DbFile* f = dbOpen("", PATH);
    EXPECT_NE(f, nullptr);
    for (int n : gone) deleteKey(n).run(f);
    EXPECT_EQ(dbError, 0);
    dbClose(f);
    EXPECT_EQ(checkTree(PATH).error, "");
    return readFileBytes(PATH);
  }

  // The bytes that open + change + close leaves, starting from `from`.
  Bytes afterChange(const Bytes& from, const Change& change) {
    writeFileBytes(PATH, from);
    DbFile* f = dbOpen("", PATH);
    EXPECT_NE(f, nullptr);
    change.run(f);
    EXPECT_EQ(dbError, 0) << change.name;
    dbClose(f);
    EXPECT_EQ(checkTree(PATH).error, "") << change.name;
    return readFileBytes(PATH);
  }

  // Ends a child process just before its nth write. True when the write was
  // reached (the child was "killed"), false when the change needs fewer.
  bool killAt(const Bytes& before, const Change& change, int n) {
    writeFileBytes(PATH, before);
    std::filesystem::remove(JOURNAL);
    pid_t child = fork();
    if (child == 0) {
      fileFaults.failWriteAt = n;
      fileFaults.onFault = [] { _exit(KILLED); };
      DbFile* f = dbOpen("", PATH);
      if (f) change.run(f);
      dbClose(f);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == KILLED;
  }

  void sweep(const Bytes& before, const std::vector<Change>& changes) {
    for (const Change& change : changes) {
      SCOPED_TRACE(change.name);
      const Bytes after = afterChange(before, change);
      ASSERT_NE(after, before);
      int killedAt = 0;
      for (int n = 1; killAt(before, change, n); ++n) {
        SCOPED_TRACE("killed before write " + std::to_string(n));
        killedAt = n;
        DbFile* f = dbOpen("", PATH);  // plays the journal back
        ASSERT_NE(f, nullptr) << dbErrorText(dbError);
        dbClose(f);
        EXPECT_FALSE(std::filesystem::exists(JOURNAL));
        Bytes now = readFileBytes(PATH);
        ASSERT_TRUE(now == before || now == after);
        if (now == before) {
          EXPECT_EQ(afterChange(now, change), after);
        }
      }
      EXPECT_GE(killedAt, 1);
      EXPECT_EQ(readFileBytes(PATH), after);  // the child that ran to the end

      for (int n = 1;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " fails");
        writeFileBytes(PATH, before);
        DbFile* f = dbOpen("", PATH);
        ASSERT_NE(f, nullptr);
        const uint32_t records = f->info.recordCount;
        fileFaults.failWriteAt = n;
        change.run(f);
        const bool failed = fileFaults.failWriteAt == 0;
        fileFaults = FileFaults{};
        if (!failed) {
          dbClose(f);
          EXPECT_EQ(readFileBytes(PATH), after);
          break;
        }
        EXPECT_NE(dbError, 0);
        EXPECT_EQ(f->info.recordCount, records);
        EXPECT_EQ(readFileBytes(PATH), before);
        change.run(f);
        EXPECT_EQ(dbError, 0);
        dbClose(f);
        EXPECT_EQ(readFileBytes(PATH), after);
      }
    }
  }
};

std::vector<int> evens(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; n += 2) v.push_back(n);
  return v;
}

// Three entries per block: 25 records make a tree three levels high, so the
// adds of the odd keys split leaves, inner blocks and the root, and the
// deletes of the even keys borrow both ways, merge, cascade and take
// predecessors from inner blocks.
TEST_F(RecfileCrash, everyAddAndDeleteOfADeepTree) {
  const Bytes before = fixture("IDX,REC=300,KEY=8", evens(2, 50), {});
  std::vector<Change> changes;
  for (int n = 1; n <= 51; n += 2) changes.push_back(addKey(n));
  for (int n = 2; n <= 50; n += 2) changes.push_back(deleteKey(n));
  changes.push_back(updateKey(24));
  sweep(before, changes);
}

// Adds that take their blocks from the free list instead of the file's end.
TEST_F(RecfileCrash, addsIntoFreedBlocks) {
  const Bytes before = fixture("IDX,REC=300,KEY=8", evens(2, 50), evens(12, 36));
  std::vector<Change> changes;
  for (int n = 11; n <= 37; n += 2) changes.push_back(addKey(n));
  sweep(before, changes);
}

// The application's shape: the fifteenth add splits the root; deleting from
// a leaf of seven then merges and frees the root; the only record's delete
// frees block 1.
TEST_F(RecfileCrash, theUserDayShape) {
  const char* shape = "IDX ,REC=32,KEY=26,NODUPS";
  sweep(fixture(shape, evens(2, 28), {}), {addKey(29), addKey(1)});
  sweep(fixture(shape, evens(2, 30), {}), {deleteKey(4), deleteKey(16), deleteKey(30)});
  sweep(fixture(shape, {7}, {}), {deleteKey(7), addKey(3)});
}

// The journal is emptied, not cut, between the changes of one open: a kill in
// a small change must not play back the rest of a bigger one made before it.
TEST_F(RecfileCrash, anEarlierChangeOfTheSameOpenIsNeverPlayedBack) {
  const Bytes before = fixture("IDX,REC=300,KEY=8", evens(2, 50), {});
  const Change big = deleteKey(2), small = addKey(41);  // merges and borrows; one leaf
  const Bytes mid = afterChange(before, big);
  const Bytes after = afterChange(mid, small);
  const Change both{"delete k02, add k41", [&](DbFile* f) {
                      big.run(f);
                      if (!dbError) small.run(f);
                    }};
  int killed = 0;
  for (int n = 1; killAt(before, both, n); ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n));
    DbFile* f = dbOpen("", PATH);
    ASSERT_NE(f, nullptr);
    dbClose(f);
    Bytes now = readFileBytes(PATH);
    EXPECT_TRUE(now == before || now == mid || now == after);
    killed += now == mid;
  }
  EXPECT_GT(killed, 1);  // some kills fell in the small change
}

// A journal cut short before its header is whole means nothing was written:
// it is removed and the file opens as it is. One that is not a journal of
// this library is refused, and the file is left alone.
TEST_F(RecfileCrash, leftoverJournals) {
  const Bytes before = fixture("IDX,REC=300,KEY=8", evens(2, 10), {});
  writeFileBytes(JOURNAL, Bytes(100, 0x52));
  DbFile* f = dbOpen("", PATH);
  ASSERT_NE(f, nullptr);
  dbClose(f);
  EXPECT_FALSE(std::filesystem::exists(JOURNAL));
  EXPECT_EQ(readFileBytes(PATH), before);

  writeFileBytes(JOURNAL, Bytes(2000, 0x52));
  EXPECT_EQ(dbOpen("", PATH), nullptr);
  EXPECT_EQ(dbError, DB_INVALID_HEADER);
  EXPECT_TRUE(std::filesystem::exists(JOURNAL));
  EXPECT_EQ(readFileBytes(PATH), before);
}

// Creating over a stale journal must not play it into the new file.
TEST_F(RecfileCrash, createDropsAStaleJournal) {
  fixture("IDX,REC=300,KEY=8", evens(2, 50), {});
  ASSERT_TRUE(killAt(readFileBytes(PATH), deleteKey(24), 3));
  ASSERT_TRUE(std::filesystem::exists(JOURNAL));
  DbFile* f = dbCreate("", PATH, "IDX,REC=300,KEY=8");
  ASSERT_NE(f, nullptr);
  dbClose(f);
  EXPECT_FALSE(std::filesystem::exists(JOURNAL));
  f = dbOpen("", PATH);
  ASSERT_NE(f, nullptr);
  dbClose(f);
  EXPECT_EQ(readFileBytes(PATH).size(), 512u);
}

}  // namespace
