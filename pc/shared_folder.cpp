// Node-locked files on a shared folder. What a network client caches, and
// what makes it look again, was measured on two FUSE mounts of one GlusterFS
// volume and is what NFS and SMB clients document: an overwrite in place or
// an append made on one machine is not seen on the other while the reader's
// cached pages and attributes live (a second by default), and a write the
// writer's client still holds after close is not seen at all yet.
#include "pc/detail/shared_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/files.h"

SharedFolderSeam sharedFolderSeam;

namespace {

struct FileSystemKind {
  int64_t magic;
  const char* name;
  bool local;  // one page cache for every process that opens the file
};

// File systems on a machine's own disks (or memory), and the network and
// cluster ones named for the messages. Anything else counts as shared.
constexpr FileSystemKind KINDS[] = {
    {EXT4_SUPER_MAGIC, "ext4", true},  // also ext2 and ext3
    {XFS_SUPER_MAGIC, "xfs", true},
    {BTRFS_SUPER_MAGIC, "btrfs", true},
    {TMPFS_MAGIC, "tmpfs", true},
    {OVERLAYFS_SUPER_MAGIC, "overlay", true},
    {F2FS_SUPER_MAGIC, "f2fs", true},
    {RAMFS_MAGIC, "ramfs", true},
    {0x2FC12FC1, "zfs", true},
    {0x52654973, "reiserfs", true},
    {0x3153464A, "jfs", true},
    {0xCA451A4E, "bcachefs", true},
    {MSDOS_SUPER_MAGIC, "vfat", true},
    {EXFAT_SUPER_MAGIC, "exfat", true},
    {NFS_SUPER_MAGIC, "nfs", false},
    {SMB_SUPER_MAGIC, "smb", false},
    {0xFF534D42, "cifs", false},
    {0xFE534D42, "smb2", false},
    {0x65735546, "fuse", false},
    {CEPH_SUPER_MAGIC, "ceph", false},
    {V9FS_MAGIC, "9p", false},
    {AFS_FS_MAGIC, "afs", false},
    {0x7461636F, "ocfs2", false},
    {0x01161970, "gfs2", false},
};

const FileSystemKind* kindOf(int64_t magic) {
  for (const FileSystemKind& k : KINDS)
    if (k.magic == magic) return &k;
  return nullptr;
}

bool sharedKind(const struct statfs& fs, std::string* kind) {
  const FileSystemKind* k = kindOf(static_cast<int64_t>(fs.f_type));
  if (kind) {
    char unknown[32];
    std::snprintf(unknown, sizeof unknown, "type 0x%llx", static_cast<unsigned long long>(fs.f_type));
    *kind = k ? k->name : unknown;
  }
  return sharedFolderSeam.everyFolderShared || !k || !k->local;
}

}  // namespace

bool dosIsSharedFolder(const char* path, std::string* kind) {
  struct statfs fs;
  if (statfs(resolveDosPath(path).c_str(), &fs) != 0) {
    if (kind) *kind = "unknown";
    return true;
  }
  return sharedKind(fs, kind);
}

bool fileIsOnSharedFolder(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  return sharedKind(fs, nullptr);
}

void takeOverFromLastHolder(int fd, bool forWriting) {
  ++sharedFolderSeam.revalidated;
  // Granted or not (a program outside the lock files may hold one), the
  // request has gone to the server; the lock ends with the close.
  struct flock lock {};
  lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
  // The length and times as the server has them now: a FUSE client
  // otherwise answers from attributes it cached, and reads stop at a
  // cached length.
  struct statx fresh;
  statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &fresh);
  // Pages cached from an earlier open are not read again.
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool handOverToNextHolder(int fd) {
  ++sharedFolderSeam.forced;
  int rc;
  do rc = fdatasync(fd);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}
