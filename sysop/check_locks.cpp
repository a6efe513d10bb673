// Checking the lock files: a node holds one for a few file operations, so a
// lock file that has stood for a minute was left by a node that stopped, and
// blocks its data file (every caller who needs it meets the critical file
// error report) until someone deletes it.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/files.h"
#include "poll/lock_file.h"
#include "sysop/check.h"

namespace {

std::string guardedFile(const std::string& lockName) {
  if (lockName.size() > 4 && lowerAscii(lockName.substr(lockName.size() - 4)) == ".sem")
    return lockName.substr(0, lockName.size() - 4) + ".LCK";
  return "tallykin.dat";
}

std::string ageText(int64_t seconds) {
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 7200) return std::to_string(seconds / 60) + " min";
  if (seconds < 172800) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

}  // namespace

void checkLockFiles(Findings& findings) {
  std::vector<std::string> names = dosFindFiles("*.sem");
  for (const std::string& n : dosFindFiles("tallykin.lck")) names.push_back(n);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    int64_t age = 0;
    if (!dosFileAge(name.c_str(), age) || age < STALE_LOCK_SECONDS) continue;  // in use, or gone meanwhile
    LockMaker maker;
    std::string who = "who made it is not recorded";
    if (readLockMaker(name.c_str(), maker) && maker.known) {
      who = "made by process " + std::to_string(maker.pid) + " on " + maker.host;
      if (lockMakerGone(maker)) who += ", which no longer runs: the next node to need it removes it";
    }
    findings.warn(name, 0,
                  "lock file " + ageText(age) + " old (" + std::to_string(age) + " s; " + who + "): a node holds a "
                  "lock for milliseconds, so this one was left by a node that stopped, and every caller who needs " +
                      guardedFile(name) + " meets the critical file error until it is deleted "
                      "(tallykin-sysop locks --clear-older-than 60)");
  }
}
