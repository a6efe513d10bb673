// A node lock: held by having created the lock file, which exists exactly
// while some node holds it. Other nodes, and copies of the door on other
// machines sharing the folder, look only at whether it exists.
//
//   not held --acquire gives 0--> held --release--> not held
//
// The creation is one create-if-absent step of the file system, so two nodes
// never both succeed. A lock lives for one short sequence of file operations
// and is never held while the caller is asked something; whoever acquired it
// releases it on every path, and never releases one it did not obtain.
//
// Lock file content: one line of text saying who made it, for the sysop and
// for a later node that finds the lock and wonders whether its maker died:
//
//   X host=<host name> pid=<process id> time=<seconds since 1970 UTC>\n
//
// "X" first, as the door always wrote; fields separated by one blank, in this
// order; the host name is one word (blanks and control characters written
// as "?"). A file that does not parse this way (an old "X" alone, an empty
// file left by a kill between the creation and the write) has an unknown
// maker. A lock whose maker ran on this host and no longer runs is removed
// by the next node that meets it, and by `tallykin-sysop locks`; any other
// lock stays until it is released or the sysop removes it.
//
// Patience: a refused node retries in short steps that start at about a
// millisecond and grow to 4 (bench/lock_burst_bench: longer steps leave the
// lock free while its waiters sleep), each drawn at random around its
// length, so that
// nodes arriving together do not retry in step, and is served as soon as the
// lock is free; it gives up after `tries` x `waitMs` milliseconds in all
// (about one second with the program's constants). After the host has said
// that the caller's line is gone (a hang-up or the BBS's SIGTERM, which some
// hosts follow with SIGKILL a quarter of a second later) no lock is taken
// and a wait is given up at once.
#pragma once

#include <cstdint>
#include <string>

#include "pc/files.h"

constexpr int LOCK_TRIES = 10;
constexpr int LOCK_DELAY_MS = 100;
// A form's base name (19 characters at most) and ".SEM". DOS names fit 13;
// host names of forms may be longer, and a cut name could name another
// form's lock.
constexpr int LOCK_NAME_MAX = 23;
// The retry steps: the first around this many milliseconds, each next one
// half as long again, none longer than the last figure.
constexpr int LOCK_FIRST_STEP_MS = 1;
constexpr int LOCK_LONGEST_STEP_MS = 4;

// Attempts refused since the program started (another node held the lock),
// counted for the benchmarks.
extern uint64_t lockAttemptsRefused;

// What a lock file says about who made it.
struct LockMaker {
  bool known = false;  // the content parsed
  std::string host;
  int64_t pid = 0;
  int64_t time = 0;    // seconds since 1970 UTC
  DosFileId id;        // the file that was read
};
// The lock file's maker: false when there is no such plain file (a
// symbolic link is not read through) or it cannot be read.
bool readLockMaker(const char* lockName, LockMaker& maker);
// The content this process writes into a lock it makes.
std::string lockMakerLine();
// A maker on this host that no longer runs.
bool lockMakerGone(const LockMaker& maker);
// Removes the lock file `maker` was read from, if it is still that file:
// true when it was removed. A lock taken afresh meanwhile under the same
// name is put back, never removed.
bool removeDeadLock(const char* lockName, const LockMaker& maker);

class LockFile {
 public:
  explicit LockFile(const char* name);
  ~LockFile();  // a lock still held is released: no path leaves it behind
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // 0 when the lock is now held, -1 when it was still refused after
  // `tries` x `waitMs` milliseconds, or the caller's line is gone.
  int acquire(int tries = LOCK_TRIES, int waitMs = LOCK_DELAY_MS);
  // 0 when the lock file was deleted, -1 when this object did not hold it.
  int release();
  const char* name() const { return name_; }
  bool isHeld() const { return held_; }  // since the last acquire that succeeded, until release
  // The last acquire gave up because the caller's line is gone: there is
  // nobody to show a report to.
  bool abandonedForHangUp() const { return abandoned_; }

 private:
  char name_[LOCK_NAME_MAX + 1];
  bool held_ = false;
  bool abandoned_ = false;
  int heldSlot_ = -1;  // pc/held_names.h: removed if a signal ends the program
};
