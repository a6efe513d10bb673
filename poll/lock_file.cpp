// Node locks by exclusive creation.
#include "poll/lock_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "pc/clock.h"
#include "pc/held_names.h"
#include "pc/pc.h"
#include "pc/process.h"

uint64_t lockAttemptsRefused = 0;

namespace {

bool lineGone() { return pcBackend().lineHangUpSignalled(); }

// A small generator for the retry jitter, seeded per process so that nodes
// started together draw different steps.
uint32_t nextRandom() {
  static uint32_t state = 0;
  if (state == 0) state = static_cast<uint32_t>(thisProcessId() * 2654435761u) ^ static_cast<uint32_t>(pcBackend().monotonicMs()) ^ 0x9E3779B9u;
  if (state == 0) state = 1;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

bool parseMaker(const char* text, LockMaker& maker) {
  char host[80] = {};
  long long pid = 0, time = 0;
  int used = 0;
  if (std::sscanf(text, "X host=%79s pid=%lld time=%lld%n", host, &pid, &time, &used) != 3) return false;
  if (text[used] != '\n' || pid <= 0) return false;
  maker.known = true;
  maker.host = host;
  maker.pid = pid;
  maker.time = time;
  return true;
}

}  // namespace

std::string lockMakerLine() {
  char line[160];
  std::snprintf(line, sizeof line, "X host=%s pid=%" PRId64 " time=%" PRId64 "\n", thisHostName().c_str(),
                thisProcessId(), unixSeconds());
  return line;
}

bool readLockMaker(const char* lockName, LockMaker& maker) {
  maker = LockMaker{};
  DosFile file;
  if (!file.open(lockName, DosAccess::Read)) return false;
  DosFileId named;
  // The name must be the file itself: a link's target is nobody's lock.
  if (!file.identity(maker.id) || !dosNameIdentity(lockName, named) || !(named == maker.id)) return false;
  char text[200] = {};
  int32_t n = file.readAt(0, text, sizeof text - 1);
  if (n < 0) return false;
  text[n] = '\0';
  parseMaker(text, maker);
  return true;
}

bool lockMakerGone(const LockMaker& maker) {
  return maker.known && maker.host == thisHostName() && !processRunning(maker.pid);
}

bool removeDeadLock(const char* lockName, const LockMaker& maker) {
  // Moved aside in one step first: what was moved is then known for sure,
  // whereas a look followed by a delete could delete a lock that another
  // node took in between.
  char aside[LOCK_NAME_MAX + 32];
  std::snprintf(aside, sizeof aside, "%s.%" PRId64 ".dead", lockName, thisProcessId());
  if (!dosRename(lockName, aside)) return false;
  DosFileId moved;
  if (dosNameIdentity(aside, moved) && moved == maker.id) {
    dosDelete(aside);
    return true;
  }
  // Another node's fresh lock: back under its name, unless yet another node
  // has taken the name meanwhile.
  if (!dosRenameNoReplace(aside, lockName)) dosDelete(aside);
  return false;
}

LockFile::LockFile(const char* name) {
  std::strncpy(name_, name, LOCK_NAME_MAX);
  name_[LOCK_NAME_MAX] = '\0';
}

LockFile::~LockFile() { release(); }

int LockFile::acquire(int tries, int waitMs) {
  held_ = false;
  abandoned_ = false;
  const uint64_t patience = static_cast<uint64_t>(tries > 0 ? tries : 1) * static_cast<uint64_t>(waitMs > 0 ? waitMs : 0);
  const uint64_t start = pcBackend().monotonicMs();
  std::string content = lockMakerLine();
  uint32_t step = LOCK_FIRST_STEP_MS;
  uint64_t nextLook = 0;  // when the lock's maker is looked at next
  for (;;) {
    if (lineGone()) {
      abandoned_ = true;
      return -1;
    }
    {
      SignalsHeldBack oneStep;
      DosFile file;
      if (file.createNew(name_)) {
        // One write: a kill leaves a whole line or an empty file.
        file.write(content.data(), static_cast<uint32_t>(content.size()));
        file.close();
        held_ = true;
        heldSlot_ = holdName(name_);
        return 0;
      }
    }
    ++lockAttemptsRefused;
    uint64_t waited = pcBackend().monotonicMs() - start;
    if (waited >= nextLook) {
      // A lock whose maker died on this host is nobody's: taken away at
      // once rather than waited out. Looked at again now and then, since
      // its maker may die while we wait.
      nextLook = waited + 200;
      LockMaker maker;
      if (readLockMaker(name_, maker) && lockMakerGone(maker) && removeDeadLock(name_, maker)) continue;
    }
    if (waited >= patience) return -1;
    uint32_t wait = step / 2 + nextRandom() % (step + 1);  // step/2 .. 3*step/2
    if (wait == 0) wait = 1;
    if (waited + wait > patience) wait = static_cast<uint32_t>(patience - waited) + 1;
    delayMs(wait);  // the busy wait of the PC; a hang-up is seen on the way round
    step = step + step / 2 + 1;
    if (step > LOCK_LONGEST_STEP_MS) step = LOCK_LONGEST_STEP_MS;
  }
}

int LockFile::release() {
  if (!held_) return -1;
  SignalsHeldBack oneStep;
  dosDelete(name_);
  releaseHeldName(heldSlot_);
  heldSlot_ = -1;
  held_ = false;
  return 0;
}
