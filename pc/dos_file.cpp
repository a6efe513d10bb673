// The binary DOS file over one POSIX descriptor, with the write and flush
// fault seam the tests use. See files.h for the semantics.
#include "pc/files.h"

#include "pc/detail/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
  if (fileFaults.failWriteAt <= 0) return false;
  if (--fileFaults.failWriteAt != 0) return false;
  if (fileFaults.onFault) fileFaults.onFault();
  return true;
}

bool flushFaultDue() {
  if (fileFaults.failFlushAt <= 0) return false;
  return --fileFaults.failFlushAt == 0;
}

// "Deny all" as a whole-file lock on the open file description, never
// waiting. Not flock(): on NFSv4 it has been seen not to reach the server,
// and on SMB before Linux 5.5 it is not propagated at all, so two machines
// sharing the door folder could both hold the file. An open-file-description
// lock conflicts between two opens in one process too, as flock did. A
// read-only descriptor can only take a shared lock, which still keeps out
// every read-write "deny all" open.
bool lockWholeFile(int fd, DosAccess access) {
  struct flock lock {};
  lock.l_type = access == DosAccess::ReadWrite ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_), handOver_(other.handOver_), dirty_(other.dirty_) {
  other.fd_ = -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    handOver_ = other.handOver_;
    dirty_ = other.dirty_;
    other.fd_ = -1;
  }
  return *this;
}

// The host name for a DOS name: separators turned, case resolved unless the
// caller spells the name exactly.
static std::string hostName(const char* path, DosNames names) {
  if (names == DosNames::AnyCase) return resolveDosPath(path);
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool DosFile::open(const char* path, DosAccess access, DosShare share, DosNames names, DosLinks links) {
  close();
  std::string real = hostName(path, names);
  ++systemCalls;
  int flags = access == DosAccess::Read ? O_RDONLY : O_RDWR;
  if (access == DosAccess::ReadWrite && links == DosLinks::Refuse) flags |= O_NOFOLLOW;
  // Not blocking: a FIFO under a data file's name would otherwise hold the
  // open until somebody writes to it. Only ordinary files are kept, and on
  // them the flag changes nothing.
  int fd = ::open(real.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (share == DosShare::DenyAll && !lockWholeFile(fd, access)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  if (share == DosShare::NodeLocked) takeOver(access == DosAccess::ReadWrite);
  return true;
}

void DosFile::takeOver(bool forWriting) {
  handOver_ = fileIsOnSharedFolder(fd_);
  if (handOver_) takeOverFromLastHolder(fd_, forWriting);
}

bool DosFile::create(const char* path, DosNames names, DosShare share) {
  close();
  std::string real = hostName(path, names);
  ++systemCalls;
  fd_ = ::open(real.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (share == DosShare::NodeLocked) {
    takeOver(true);
    wrote();  // cut to length 0: that, too, is for the next holder to see
  }
  return true;
}

bool DosFile::createNew(const char* path) {
  close();
  std::string real = resolveDosPath(path);
  ++systemCalls;
  fd_ = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool DosFile::identity(DosFileId& id) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool DosFile::close() {
  if (fd_ < 0) return true;
  bool handedOver = !dirty_ || handOverToNextHolder(fd_);
  ++systemCalls;
  int rc = ::close(fd_);  // also drops a "deny all" lock and a node-locked one
  fd_ = -1;
  handOver_ = dirty_ = false;
  return rc == 0 && handedOver;
}

int32_t DosFile::read(void* buffer, uint32_t count) {
  if (fd_ < 0) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::read(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t DosFile::write(const void* buffer, uint32_t count) {
  if (fd_ < 0 || writeFaultDue()) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::write(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  wrote();
  return static_cast<int32_t>(n);
}

int32_t DosFile::readAt(uint64_t offset, void* buffer, uint32_t count) {
  if (fd_ < 0) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t DosFile::writeAt(uint64_t offset, const void* buffer, uint32_t count) {
  if (fd_ < 0 || writeFaultDue()) return -1;
  ++systemCalls;
  ssize_t n;
  do n = ::pwrite(fd_, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  wrote();
  return static_cast<int32_t>(n);
}

bool DosFile::seek(uint64_t offset) {
  if (fd_ < 0) return false;
  ++systemCalls;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool DosFile::seekEnd() {
  if (fd_ < 0) return false;
  ++systemCalls;
  return lseek(fd_, 0, SEEK_END) >= 0;
}

int64_t DosFile::tell() const {
  if (fd_ < 0) return -1;
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t DosFile::size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DosFile::truncate(uint64_t length) {
  if (fd_ < 0) return false;
  ++systemCalls;
  wrote();
  return ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool DosFile::flush() {
  if (fd_ < 0 || flushFaultDue()) return false;
  ++systemCalls;
  return fdatasync(fd_) == 0;
}
