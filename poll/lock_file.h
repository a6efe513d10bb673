// A node lock: held by having created the lock file, which exists exactly
// while some node holds it. Its content is the single byte "X".
//
//   not held --acquire gives 0--> held --release--> not held
//
// The creation is one create-if-absent step of the file system, so two nodes
// never both succeed. A lock lives for one short sequence of file operations
// and is never held while the caller is asked something; whoever acquired it
// releases it on every path, and never releases one it did not obtain. A lock
// file left by a node that died blocks its data file until the sysop deletes it.
#pragma once

#include <cstdint>

constexpr int LOCK_TRIES = 10;
constexpr int LOCK_DELAY_MS = 100;
// A form's base name (19 characters at most) and ".SEM". DOS names fit 13;
// host names of forms may be longer, and a cut name could name another
// form's lock.
constexpr int LOCK_NAME_MAX = 23;

class LockFile {
 public:
  explicit LockFile(const char* name);
  ~LockFile();  // a lock still held is released: no path leaves it behind
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // 0 when the lock is now held, -1 after `tries` attempts `waitMs` apart.
  int acquire(int tries = LOCK_TRIES, int waitMs = LOCK_DELAY_MS);
  // 0 when the lock file was deleted, -1 when this object did not hold it.
  int release();
  const char* name() const { return name_; }
  bool isHeld() const { return held_; }  // since the last acquire that succeeded, until release

 private:
  char name_[LOCK_NAME_MAX + 1];
  bool held_ = false;
};
