// Node locks by exclusive creation.
#include "poll/lock_file.h"

#include <cstring>

#include "pc/clock.h"
#include "pc/files.h"

LockFile::LockFile(const char* name) {
  std::strncpy(name_, name, LOCK_NAME_MAX);
  name_[LOCK_NAME_MAX] = '\0';
}

LockFile::~LockFile() { release(); }

int LockFile::acquire(int tries, int waitMs) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    DosFile file;
    if (file.createNew(name_)) {
      file.write("X", 1);
      file.close();
      held_ = true;
      return 0;
    }
    if (waitMs > 0) delayMs(static_cast<uint32_t>(waitMs));  // the busy wait of the PC
  }
  held_ = false;
  return -1;
}

int LockFile::release() {
  if (!held_) return -1;
  dosDelete(name_);
  held_ = false;
  return 0;
}
