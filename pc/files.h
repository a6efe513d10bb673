// DOS file services of the emulated PC.
//
// The door was written against DOS: files opened with a sharing mode, exclusive
// creation for lock files, text files with CR LF line ends and a 1Ah end byte,
// wildcard directory search and names that ignore case. This module gives the
// door those semantics on the host, and is the only place that touches the
// host's file calls. It is called from the main flow only, never from interrupt
// code.
//
// Host behaviour worth knowing:
// - Names of existing files are resolved without regard to case, component by
//   component, so FORM1.QQQ finds form1.qqq. A file that is created gets the
//   name exactly as the door spells it.
// - "Deny all" is an advisory whole-file lock (an open-file-description fcntl
//   lock, exclusive on a read-write open, shared on a read-only one) held while
//   the file is open; another "deny all" open of the same file fails at once.
//   "Deny none" takes no lock. Neither ever waits.
// - "Node locked" is for the data files that nodes touch only while they
//   hold the file's lock file (answer files, tallykin.dat and its side
//   files). On a local disk it is "deny none": one page cache serves every
//   node. On a folder that other machines share (NFS, SMB, a FUSE network
//   file system) the last holder may have written through another machine's
//   cache, so the open takes a whole-file fcntl lock (a lock granted makes
//   NFS and SMB clients revalidate what they cached), fetches the file's
//   attributes afresh and drops its cached pages; and a close after writing
//   first forces the data to the server (a client may still hold it after
//   close), so the next holder reads what this one left. A lock refused (a
//   program outside the lock files holds one) is passed over; nothing waits.
// - Directory separators "\" and "/" are both accepted.
// - A file opened for writing, or created, is never reached through a
//   symbolic link in its last component: a link planted in the door folder
//   under a data file's name would otherwise have the door write over
//   whatever it points at. Such an open fails like any other. A file that
//   another program owns and links on purpose (the BBS's drop files) is
//   opened with DosLinks::Follow. Reading follows links.
//
// Results: counts are byte counts actually transferred, -1 on error. Offsets
// and sizes are absolute and 64-bit: DOS seeks were 32-bit unsigned, and an
// answer file of a big board may pass 2 GiB, where a signed 32-bit figure
// would turn negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DosAccess { Read, ReadWrite };
enum class DosShare { DenyNone, DenyAll, NodeLocked };
// How a name is looked up: without regard to case (a directory scan when the
// exact spelling is missing), or only as spelled, for files the program
// names itself and always spells the same way.
enum class DosNames { AnyCase, AsSpelled };
// Whether a read-write open may go through a symbolic link (see above).
enum class DosLinks { Refuse, Follow };

// Which file an open file or a name is: two names or opens with the same
// identity are the same file.
struct DosFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const DosFileId&) const = default;
};

// One open file, closed by the destructor (one exit per resource).
class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // Opens an existing file (name resolved without regard to case unless
  // AsSpelled). False when it does not exist, cannot be opened, or DenyAll
  // finds it locked.
  bool open(const char* path, DosAccess access, DosShare share = DosShare::DenyNone,
            DosNames names = DosNames::AnyCase, DosLinks links = DosLinks::Refuse);
  // Creates the file, or cuts an existing one to length 0; read and write.
  // A symbolic link of that name is refused, never cut. `share` is DenyNone
  // or NodeLocked.
  bool create(const char* path, DosNames names = DosNames::AnyCase, DosShare share = DosShare::DenyNone);
  // Creates the file only if no file of that name exists, in one indivisible
  // step (O_CREAT|O_EXCL): the lock-file primitive.
  bool createNew(const char* path);
  // False when the close reported an error (data may be lost), including a
  // node-locked file whose data could not be forced to a shared folder.
  bool close();
  bool isOpen() const { return fd_ >= 0; }
  // The open file's identity; false when not open.
  bool identity(DosFileId& id) const;

  // Sequential transfers at the current position.
  int32_t read(void* buffer, uint32_t count);
  int32_t write(const void* buffer, uint32_t count);
  // Positioned transfers, one system call each; the current position is unchanged.
  int32_t readAt(uint64_t offset, void* buffer, uint32_t count);
  int32_t writeAt(uint64_t offset, const void* buffer, uint32_t count);

  bool seek(uint64_t offset);
  bool seekEnd();
  int64_t tell() const;   // -1 on error
  int64_t size() const;   // -1 on error
  bool flush();           // forces written data to the disk (fdatasync)
  // Sets the file's length to `length` bytes (ftruncate). False on error.
  bool truncate(uint64_t length);

  // Number of system calls made through DosFile objects since program start;
  // benchmarks report it per operation.
  static uint64_t systemCalls;

 private:
  void takeOver(bool forWriting);
  void wrote() {
    if (handOver_) dirty_ = true;
  }

  int fd_ = -1;
  bool handOver_ = false;  // node locked, on a shared folder
  bool dirty_ = false;     // written since the open, to be forced at close
};

// A DOS text stream: CR bytes dropped on reading, a lone LF ends a line, 1Ah
// ends the file; every written line ends with CR LF.
class DosTextFile {
 public:
  bool openRead(const char* path);
  bool create(const char* path);  // create or truncate, for writing
  bool isOpen() const { return file_.isOpen(); }
  bool close() { return file_.close(); }

  // Reads the next line, or the next piece of at most maxChars characters of
  // a longer line (the rest comes with the following calls). The buffer must
  // hold maxChars + 1 bytes; the text is NUL-terminated and has no line end.
  // Returns the piece's length, or -1 at the end of the file.
  int readLine(char* buffer, int maxChars);
  // True when the last readLine stopped at maxChars with the line going on.
  bool lineWasCut() const { return cut_; }
  bool atEnd();
  // Byte position of the next unread byte, and a return to such a position
  // (which also clears the end-of-file condition).
  int32_t tell() const { return position_; }
  bool seek(int32_t position);

  // Writes text as it stands / text followed by CR LF. False on a short write.
  bool write(const char* text);
  bool writeLine(const char* text);
  bool flush();

 private:
  int peekByte();  // next byte or -1 at the end (1Ah counts as the end)
  int takeByte();
  bool fill();

  DosFile file_;
  char buffer_[512] = {};
  int32_t bufferStart_ = 0;  // file position of buffer_[0]
  int32_t bufferLength_ = 0;
  int32_t position_ = 0;     // file position of the next byte
  bool ended_ = false;       // a 1Ah byte or the physical end was reached
  bool cut_ = false;
};

// Resolves a path to the existing file it names, ignoring case component by
// component. Returns the path unchanged (with "\" turned into "/") when no file
// matches, so that a create gets the door's own spelling.
std::string resolveDosPath(const char* path);
bool dosFileExists(const char* path);   // an ordinary file of that name
bool dosNameExists(const char* path);   // anything of that name (file, directory, ...)
bool dosDelete(const char* path);
bool dosRename(const char* from, const char* to);  // replaces an existing `to`
// Renames only when nothing is called `to`, in one step; false otherwise.
bool dosRenameNoReplace(const char* from, const char* to);
// The identity of what the name itself is (a link is not followed); false
// when nothing has that name.
bool dosNameIdentity(const char* path, DosFileId& id);
// Appends the bytes to the file in one write at its end (O_APPEND), creating
// the file (mode 0666 less the umask) when it is missing, and closes it:
// writers in other processes never split each other's bytes. Never waits,
// even on a pipe; any kind of file is accepted, so a log may go to a device.
// Outside the write fault seam: what it writes is no data of the door's.
// False when the file could not be opened or not all bytes were written.
bool dosAppend(const char* path, const void* bytes, uint32_t count);
// Seconds since the file was last written, by the host's wall clock (0 for a
// time ahead of it: another machine's clock, a finer file-system clock);
// false when there is no such file.
bool dosFileAge(const char* path, int64_t& seconds);
// The host's error text for the last failed file call of this module, e.g.
// "No space left on device".
const char* dosLastErrorText();

// What a name is, the name itself looked at (a symbolic link is not
// followed): whether it is an ordinary file, which file it is, and when it
// last changed (seconds since 1970). False when there is nothing of that name.
struct DosFileFacts {
  bool ordinary = false;
  DosFileId id;
  int64_t modifiedSeconds = 0;
};
bool dosFileFacts(const char* path, DosFileFacts& facts);

// Directory search: ordinary files only (no directories, no hidden dot files,
// no name holding a backslash, which no DOS name can and which the door would
// read as a directory separator),
// in the directory's own order, the DOS wildcard (* and ?) matched without
// regard to case. The pattern may carry a directory part; the names returned
// do not.
std::vector<std::string> dosFindFiles(const char* pattern);

// Test seam: when failWriteAt is N > 0, the Nth write from now fails (returns
// -1 without writing). When the fault falls due, onFault is called first if
// set: a test that ends the process there sees what a kill just before that
// write leaves on disk. Reset by the tests.
struct FileFaults {
  int failWriteAt = 0;
  int failFlushAt = 0;
  void (*onFault)() = nullptr;
};
extern FileFaults fileFaults;

// Whether the file system holding `path` (a file or a folder) may be shared
// with other machines, as node-locked files take it; `kind` gets a short name
// of the file system ("nfs", "fuse", "ext4", ...). A file system the door
// does not know is taken as shared: the hand-over costs a little time, a
// missing one loses data.
bool dosIsSharedFolder(const char* path, std::string* kind = nullptr);

// Test seam: every folder taken as shared, so that tests on a local disk
// reach the node-locked hand-over; and counts of hand-overs made (opens that
// revalidated, closes that forced written data). Reset by the tests.
struct SharedFolderSeam {
  bool everyFolderShared = false;
  uint64_t revalidated = 0;
  uint64_t forced = 0;
};
extern SharedFolderSeam sharedFolderSeam;
