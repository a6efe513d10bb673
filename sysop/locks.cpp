// Listing and clearing the door's lock files.
#include "sysop/locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  struct stat info {};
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
    if (lstat(n.c_str(), &lock.info) == 0 && S_ISREG(lock.info.st_mode)) locks.push_back(lock);
  }
  return locks;
}

// A lock's time can run a little ahead of time(): the kernel may stamp a
// file from a finer clock than the one time() reads, and another node on a
// shared directory has a clock of its own. Such a lock is fresh, not of a
// negative age.
int64_t ageOf(const struct stat& info, time_t now) {
  return std::max<int64_t>(0, static_cast<int64_t>(now) - static_cast<int64_t>(info.st_mtime));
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
    int64_t age = ageOf(lock.info, now);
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
    struct stat again {};
    bool same = lstat(lock.name.c_str(), &again) == 0 && again.st_ino == lock.info.st_ino &&
                again.st_dev == lock.info.st_dev && ageOf(again, std::time(nullptr)) > clearOlderThan;
    if (!same) {
      std::fputs(": taken afresh meanwhile, kept\n", out);
    } else if (unlink(lock.name.c_str()) == 0) {
      std::fputs(": removed\n", out);
    } else {
      std::fprintf(out, ": not removed (%s)\n", std::strerror(errno));
      status = 1;
    }
  }
  return status;
}
