// DOS file services over POSIX file calls. See files.h for the semantics.
#include "terminal/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

FileFaults fileFaults;
uint64_t DosFile::systemCalls = 0;

namespace {

// Counts one write towards the injected fault; true when this one must fail.
bool writeFaultDue() {
  // Zero or below means no fault is armed. A value of 3 lets two writes pass and fails the third,
  // and the counter then rests at 0, so the fault strikes once.
  if (fileFaults.failWriteAt <= 0) return false;
  if (--fileFaults.failWriteAt != 0) return false;
  if (fileFaults.onFault) fileFaults.onFault();
  return true;
}

bool flushFaultDue() {
  if (fileFaults.failFlushAt <= 0) return false;
  return --fileFaults.failFlushAt == 0;
}

std::string withSlashes(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Finds `name` in directory `dir` ignoring case; exact spelling wins.
bool findInDirectory(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  std::string exact = dir.empty() ? name : dir + "/" + name;
  if (dir.empty() && name.empty()) return false;
  // lstat does not follow links, so a link whose target is gone still counts as a match.
  if (lstat(exact.c_str(), &st) == 0) {
    found = name;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    // When several entries differ only in case, the first one readdir returns is taken, and that
    // order is up to the file system.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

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
      // On a mismatch the last star swallows one more character and matching restarts after it.
      // With "*.dat" and "a.b.dat", the first dot fails at "b", and the retries reach the second
      // dot, where the rest fits.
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

// The path is rebuilt one part at a time, each looked up in the directory resolved so far. With
// data/users.dat on disk, "Data\USERS.DAT" first becomes "data", then "data/users.dat"; with no
// such directory it comes back as "Data/USERS.DAT".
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
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // These parts need no lookup. An empty one comes from a doubled or trailing slash, which is
    // thereby kept.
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
  // stat follows links and the type is checked, so a directory gives false here, while
  // dosNameExists accepts an entry of any type.
  return stat(resolveDosPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dosNameExists(const char* path) {
  struct stat st;
  return lstat(resolveDosPath(path).c_str(), &st) == 0;
}

bool dosDelete(const char* path) {
  ++DosFile::systemCalls;
  return unlink(resolveDosPath(path).c_str()) == 0;
}

bool dosRename(const char* from, const char* to) {
  ++DosFile::systemCalls;
  // The target is resolved too, so an existing file spelled in another case is the one replaced.
  return rename(resolveDosPath(from).c_str(), resolveDosPath(to).c_str()) == 0;
}

std::vector<std::string> dosFindFiles(const char* pattern) {
  std::string p = withSlashes(pattern);
  std::string dir, mask = p;
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    dir = p.substr(0, slash);
    mask = p.substr(slash + 1);
    if (dir.empty()) dir = "/";
    dir = resolveDosPath(dir.c_str());
  }
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden on the host, and . and ..
    if (!wildcardMatch(mask.c_str(), e->d_name)) continue;
    // d_name is relative to the directory being read, so stat needs the joined path. The list
    // returned holds the bare names, in readdir order.
    std::string full = dir.empty() ? e->d_name : dir + "/" + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

// ---------------------------------------------------------------------------

DosFile::~DosFile() { close(); }

// The source gives up its descriptor; otherwise its destructor would close the file under the new
// owner.
DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool DosFile::open(const char* path, DosAccess access, DosShare share) {
  // Whatever was open is closed first, so a failed open leaves the object closed, not on its
  // former file.
  close();
  std::string real = resolveDosPath(path);
  ++systemCalls;
  int fd = ::open(real.c_str(), (access == DosAccess::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // POSIX lets a directory be opened for reading, so the type is checked on the descriptor itself.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // LOCK_NB makes a conflicting lock fail the open at once instead of waiting for the holder.
  if (share == DosShare::DenyAll && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool DosFile::create(const char* path) {
  close();
  std::string real = resolveDosPath(path);
  ++systemCalls;
  fd_ = ::open(real.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool DosFile::createNew(const char* path) {
  close();
  std::string real = resolveDosPath(path);
  ++systemCalls;
  // O_EXCL refuses an existing name. As the path was resolved first, "NEW.TXT" also fails when
  // "new.txt" is there.
  fd_ = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool DosFile::close() {
  if (fd_ < 0) return true;
  ++systemCalls;
  int rc = ::close(fd_);  // also drops a "deny all" lock
  // The descriptor is forgotten even when close reports an error, so it is not closed twice.
  fd_ = -1;
  return rc == 0;
}

int32_t DosFile::read(void* buffer, uint32_t count) {
  if (fd_ < 0) return -1;
  ++systemCalls;
  ssize_t n;
  // Only an interrupted call is repeated. A short count is returned as it is, and 0 means end of
  // file.
  do n = ::read(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t DosFile::write(const void* buffer, uint32_t count) {
  // The open check comes first, so a write on a closed object does not use up the fault countdown.
  if (fd_ < 0 || writeFaultDue()) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::write(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t DosFile::readAt(uint32_t offset, void* buffer, uint32_t count) {
  if (fd_ < 0) return -1;
  ++systemCalls;
  ssize_t n;
  // pread leaves the file position alone, so readAt can be mixed with read, write and seek.
  do n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t DosFile::writeAt(uint32_t offset, const void* buffer, uint32_t count) {
  if (fd_ < 0 || writeFaultDue()) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::pwrite(fd_, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

bool DosFile::seek(uint32_t offset) {
  if (fd_ < 0) return false;
  ++systemCalls;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool DosFile::seekEnd() {
  if (fd_ < 0) return false;
  ++systemCalls;
  return lseek(fd_, 0, SEEK_END) >= 0;
}

int32_t DosFile::tell() const {
  if (fd_ < 0) return -1;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  // Positions beyond 2147483647 do not fit the result and give -1, like a failure.
  return (pos < 0 || pos > INT32_MAX) ? -1 : static_cast<int32_t>(pos);
}

int32_t DosFile::size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.st_size);
}

bool DosFile::truncate(uint32_t length) {
  if (fd_ < 0) return false;
  ++systemCalls;
  return ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool DosFile::flush() {
  if (fd_ < 0 || flushFaultDue()) return false;
  ++systemCalls;
  return fdatasync(fd_) == 0;
}

// ---------------------------------------------------------------------------

bool DosTextFile::openRead(const char* path) {
  // A zero buffer length makes the first peekByte fill, so no bytes of a previous file are served.
  bufferStart_ = bufferLength_ = position_ = 0;
  ended_ = false;
  return file_.open(path, DosAccess::Read);
}

bool DosTextFile::create(const char* path) {
  bufferStart_ = bufferLength_ = position_ = 0;
  ended_ = false;
  return file_.create(path);
}

bool DosTextFile::fill() {
  if (!file_.isOpen()) return false;
  int32_t n = file_.readAt(static_cast<uint32_t>(position_), buffer_, sizeof buffer_);
  // A read error and the end of the file look the same to the reader.
  if (n <= 0) return false;
  bufferStart_ = position_;
  bufferLength_ = n;
  return true;
}

int DosTextFile::peekByte() {
  if (ended_) return -1;
  // With bufferStart_ 100 and bufferLength_ 50, positions 100 to 149 come from memory; any other
  // position causes a refill that starts there.
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
    if (!fill()) {
      ended_ = true;
      return -1;
    }
  }
  unsigned char c = static_cast<unsigned char>(buffer_[position_ - bufferStart_]);
  // Ctrl-Z ends a DOS text. The position stays on it, and ended_ holds until a seek or a new open.
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

int DosTextFile::takeByte() {
  int c = peekByte();
  if (c >= 0) ++position_;
  return c;
}

bool DosTextFile::atEnd() {
  // CR bytes are invisible to the reader, so skip them before deciding.
  for (;;) {
    int c = peekByte();
    if (c != '\r') return c < 0;
    ++position_;
  }
}

int DosTextFile::readLine(char* buffer, int maxChars) {
  cut_ = false;
  // The end gives -1, which keeps it distinct from an empty line, whose length is 0.
  if (atEnd()) return -1;
  int length = 0;
  for (;;) {
    int c = peekByte();
    if (c < 0) break;
    if (c == '\r') {
      ++position_;
      continue;
    }
    if (c == '\n') {
      ++position_;
      break;
    }
    // A line end right after maxChars characters was taken above, so only a
    // longer line leaves a rest, which is the next piece.
    if (length >= maxChars) {
      // With maxChars 5, "ABCDEFG" gives "ABCDE" with cut_ set, and the next call gives "FG" with
      // it clear.
      cut_ = true;
      break;
    }
    buffer[length++] = static_cast<char>(c);
    ++position_;
  }
  // length can equal maxChars, so buffer must hold maxChars + 1 bytes.
  buffer[length] = '\0';
  return length;
}

bool DosTextFile::seek(int32_t position) {
  if (position < 0) return false;
  // The buffer is kept, and peekByte refills only if the new position lies outside it. Writes are
  // not moved, as they go at file_'s own position.
  position_ = position;
  ended_ = false;
  return true;
}

bool DosTextFile::write(const char* text) {
  uint32_t n = static_cast<uint32_t>(strlen(text));
  // A short write counts as failure, and an empty text succeeds without touching the file.
  return n == 0 || file_.write(text, n) == static_cast<int32_t>(n);
}

bool DosTextFile::writeLine(const char* text) { return write(text) && write("\r\n"); }

bool DosTextFile::flush() { return file_.flush(); }
