// Listing and clearing the door's lock files.
#include "sysop/locks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/files.h"
#include "poll/lock_file.h"

namespace {

struct Lock {
  std::string name;
  std::string guards;
  DosFileFacts facts;
};

std::string guardedFile(const std::string& lockName) {
  if (lockName.size() > 4 && strcasecmp(lockName.c_str() + lockName.size() - 4, ".sem") == 0)
    return lockName.substr(0, lockName.size() - 4) + ".LCK";
  return "tallykin.dat";
}

std::vector<Lock> findLocks() {
  std::vector<std::string> names = dosFindFiles("*.sem");
  for (const std::string& n : dosFindFiles("tallykin.lck")) names.push_back(n);
  std::sort(names.begin(), names.end());
  std::vector<Lock> locks;
  for (const std::string& n : names) {
    Lock lock{n, guardedFile(n), {}};
    if (dosFileFacts(n.c_str(), lock.facts) && lock.facts.ordinary) locks.push_back(lock);
  }
  return locks;
}

// A lock's time can run a little ahead of time(): the kernel may stamp a
// file from a finer clock than the one time() reads, and another node on a
// shared directory has a clock of its own. Such a lock is fresh, not of a
// negative age.
int64_t ageOf(const DosFileFacts& facts, time_t now) {
  return std::max<int64_t>(0, static_cast<int64_t>(now) - facts.modifiedSeconds);
}

}  // namespace

int runLocks(int64_t clearOlderThan, std::FILE* out) {
  std::vector<Lock> locks = findLocks();
  if (locks.empty()) {
    std::fputs("no lock files\n", out);
    return 0;
  }
  int status = 0;
  time_t now = std::time(nullptr);
  for (const Lock& lock : locks) {
    int64_t age = ageOf(lock.facts, now);
    std::fprintf(out, "%-24s %8lld s old, guards %s", lock.name.c_str(), static_cast<long long>(age), lock.guards.c_str());
    // The maker, where the lock says (older doors wrote "X" alone); one of
    // this host that no longer runs left it behind, whatever its age.
    LockMaker maker;
    if (readLockMaker(lock.name.c_str(), maker) && maker.known) {
      std::fprintf(out, ", made by process %lld on %s", static_cast<long long>(maker.pid), maker.host.c_str());
      if (lockMakerGone(maker)) {
        if (removeDeadLock(lock.name.c_str(), maker))
          std::fputs(": removed, its maker no longer runs\n", out);
        else
          std::fputs(": its maker no longer runs, but it was taken afresh meanwhile: kept\n", out);
        continue;
      }
    }
    if (clearOlderThan < 0 || age <= clearOlderThan) {
      std::fputs(clearOlderThan < 0 ? "\n" : ": kept\n", out);
      continue;
    }
    DosFileFacts again;
    bool same = dosFileFacts(lock.name.c_str(), again) && again.id == lock.facts.id &&
                ageOf(again, std::time(nullptr)) > clearOlderThan;
    if (!same) {
      std::fputs(": taken afresh meanwhile, kept\n", out);
    } else if (dosDelete(lock.name.c_str())) {
      std::fputs(": removed\n", out);
    } else {
      std::fprintf(out, ": not removed (%s)\n", std::strerror(errno));
      status = 1;
    }
  }
  return status;
}
