// Whole-file reading and replacing over the DOS file seam and POSIX.
#include "pc/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "pc/files.h"

namespace {

// The file a path names in the end, through every symbolic link.
bool realTarget(const char* path, std::string& target) {
  char* real = realpath(resolveDosPath(path).c_str(), nullptr);
  if (!real) return false;
  target = real;
  std::free(real);
  return true;
}

bool writeAll(DosFile& file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t chunk = bytes.size() - done;
    if (chunk > INT32_MAX) chunk = INT32_MAX;
    int32_t n = file.write(bytes.data() + done, static_cast<uint32_t>(chunk));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool readWholeFile(const char* path, std::string& bytes) {
  bytes.clear();
  DosFile file;
  if (!file.open(path, DosAccess::Read)) return false;
  char block[4096];
  for (;;) {
    int32_t n = file.read(block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(block, static_cast<size_t>(n));
  }
}

bool replaceFile(const char* path, const char* tempName, const std::string& bytes, IfMissing ifMissing) {
  std::string target;
  struct stat old;
  bool existed = realTarget(path, target);
  if (existed) {
    if (stat(target.c_str(), &old) != 0) return false;
    if (!S_ISREG(old.st_mode)) {
      errno = EISDIR;
      return false;
    }
  } else {
    if (ifMissing == IfMissing::Fail || errno != ENOENT || dosNameExists(path)) return false;  // a dangling link too
    target = resolveDosPath(path);
  }
  size_t slash = target.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + tempName;

  dosDelete(temp.c_str());
  DosFile file;
  if (!file.createNew(temp.c_str())) return false;
  bool ok = writeAll(file, bytes);
  if (existed) {
    // Owner first: changing it may clear set-id bits, which the mode then
    // restores. Another owner is out of reach unless we run as root; the
    // file then stays ours, with the old permission bits.
    if (ok && (old.st_uid != geteuid() || old.st_gid != getegid())) (void)chown(temp.c_str(), old.st_uid, old.st_gid);
    ok = ok && chmod(temp.c_str(), old.st_mode & 07777) == 0;
  }
  ok = ok && file.flush();
  ok = file.close() && ok;
  if (ok && dosRename(temp.c_str(), target.c_str())) return true;
  int why = errno ? errno : EIO;
  dosDelete(temp.c_str());
  errno = why;
  return false;
}
