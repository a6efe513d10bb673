// DOS names on the host: case-blind resolution, wildcard search, delete and
// rename. See files.h for the semantics.
#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A null path becomes an empty string, so callers can pass one on without a check of their own.
std::string withSlashes(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Finds `name` in directory `dir` ignoring case; exact spelling wins.
bool findInDirectory(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  // An empty `dir` stands for the current directory, so the bare name is tried there. lstat looks
  // at the entry itself, so a dangling symbolic link still counts as found.
  std::string exact = dir.empty() ? name : dir + "/" + name;
  if (dir.empty() && name.empty()) return false;
  if (lstat(exact.c_str(), &st) == 0) {
    found = name;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  // When several entries differ from `name` only in case, the first one readdir delivers wins, and
  // that order is up to the file system.
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

// True only when the pattern covers the whole name. With "*b" and "abb", the star first stands for
// nothing and b fails on a; it then takes "a", b matches, but a b is left over; it then takes "ab"
// and the last b matches.
bool wildcardMatch(const char* pattern, const char* name) {
  // Iterative glob with backtracking over the last "*"; case is ignored.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    char p = static_cast<char>(tolower(static_cast<unsigned char>(*pattern)));
    char n = static_cast<char>(tolower(static_cast<unsigned char>(*name)));
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || p == n)) {
      ++pattern;
      ++name;
    } else if (star) {
      // On a mismatch the last star swallows one more character and matching restarts right behind
      // it. `resume` only moves forward, so the loop ends.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

// Walks the path from left to right, replacing each component with the spelling found on disk.
// Given DATA\FORM1.QQQ with data/form1.qqq on disk, `out` grows from "data" to "data/" to
// "data/form1.qqq".
std::string resolveDosPath(const char* path) {
  std::string p = withSlashes(path);
  if (p.empty()) return p;
  std::string out;
  size_t start = 0;
  if (p[0] == '/') {
    out = "/";
    start = 1;
  }
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string dir = out;
    // `out` ends in a slash after each component. It is dropped for the lookup, except for the
    // root, where it is the whole name.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // These parts name no entry to look up and are copied as they stand, so a doubled or trailing
    // slash survives.
    if (part.empty() || part == "." || part == "..") {
      out += part;
    } else {
      std::string found;
      if (!findInDirectory(dir == "/" ? std::string("/") : dir, part, found)) {
        // Nothing matches from here on: keep the rest as the door spelled it.
        out += p.substr(start);
        return out;
      }
      out += found;
    }
    if (slash == std::string::npos) break;
    out += "/";
    start = slash + 1;
  }
  return out;
}

bool dosFileExists(const char* path) {
  struct stat st;
  // stat follows links, so a link to an ordinary file counts and a dangling one does not.
  return stat(resolveDosPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dosNameExists(const char* path) {
  struct stat st;
  return lstat(resolveDosPath(path).c_str(), &st) == 0;
}

bool dosFileFacts(const char* path, DosFileFacts& facts) {
  struct stat st;
  if (lstat(resolveDosPath(path).c_str(), &st) != 0) return false;
  facts.ordinary = S_ISREG(st.st_mode);
  facts.id = DosFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  facts.modifiedSeconds = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool dosDelete(const char* path) {
  ++DosFile::systemCalls;
  return unlink(resolveDosPath(path).c_str()) == 0;
}

bool dosRename(const char* from, const char* to) {
  ++DosFile::systemCalls;
  return rename(resolveDosPath(from).c_str(), resolveDosPath(to).c_str()) == 0;
}

bool dosRenameNoReplace(const char* from, const char* to) {
  ++DosFile::systemCalls;
  std::string source = resolveDosPath(from), target = resolveDosPath(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean the flag is not supported here. Any other, such as a target that already
  // exists, is a real failure.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link cannot replace either.
  if (link(source.c_str(), target.c_str()) != 0) return false;
  // Until this call the file has both names, so an interruption here leaves an extra name but
  // loses no data.
  unlink(source.c_str());
  return true;
}

bool dosNameIdentity(const char* path, DosFileId& id) {
  struct stat st;
  if (lstat(resolveDosPath(path).c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool dosAppend(const char* path, const void* bytes, uint32_t count) {
  int fd = open(resolveDosPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ssize_t n;
  do n = write(fd, bytes, count);
  while (n < 0 && errno == EINTR);
  // A short write sets no errno, so 60 bytes written out of 100 are reported as ENOSPC.
  int saved = n < 0 ? errno : n == static_cast<ssize_t>(count) ? 0 : ENOSPC;
  bool closed = close(fd) == 0;
  // close may have changed errno, so the write's error is put back for dosLastErrorText.
  if (saved != 0) errno = saved;
  return saved == 0 && closed;
}

bool dosFileAge(const char* path, int64_t& seconds) {
  struct stat st;
  if (lstat(resolveDosPath(path).c_str(), &st) != 0) return false;
  int64_t age = static_cast<int64_t>(time(nullptr)) - static_cast<int64_t>(st.st_mtime);
  seconds = age > 0 ? age : 0;
  return true;
}

// Reads the current errno, so call it right after the failure, before another library call can
// change it.
const char* dosLastErrorText() { return strerror(errno); }

std::vector<std::string> dosFindFiles(const char* pattern) {
  std::string p = withSlashes(pattern);
  std::string dir, mask = p;
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    dir = p.substr(0, slash);
    mask = p.substr(slash + 1);
    // A pattern such as \*.QQQ leaves the directory part empty, which would otherwise mean the
    // current directory instead of the root.
    if (dir.empty()) dir = "/";
    dir = resolveDosPath(dir.c_str());
  }
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A folder that cannot be opened gives the same empty list as one without matches.
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden on the host, and . and ..
    // No DOS name holds a backslash, and every name the door builds from
    // this one would take it for a directory separator: x\..\..\a.qqq would
    // lead the door out of its folder.
    if (std::strchr(e->d_name, '\\')) continue;
    if (!wildcardMatch(mask.c_str(), e->d_name)) continue;
    std::string full = dir.empty() ? e->d_name : dir + "/" + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}
