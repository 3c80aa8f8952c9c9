#ifndef CLIENTS_OS_FILES_H_
#define CLIENTS_OS_FILES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The one room that talks to the operating system about files, folders
// and the standard streams; nothing above it includes the system's own
// headers. Each call returns 0 when it succeeded and the system's error
// number (an errno value such as ENOENT) when it did not.
namespace os {

constexpr int kStandardInputFd = 0;
constexpr int kStandardOutputFd = 1;
constexpr int kStandardErrorFd = 2;

// A file, whatever name it is reached by.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

// Owns a file descriptor and closes it when it goes out of scope. Code
// that needs to see the result of closing calls Close() itself.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept { *this = std::move(other); }
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    const FileId file = other.file_;
    reset(other.release());
    file_ = file;
    return *this;
  }
  ~ScopedFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd) {
    Close();
    fd_ = fd;
    file_ = FileId();
  }
  // The file it reaches, noted by the opener where the system's locks
  // belong to the process: closing it then needs no look at the file.
  void NoteFile(const FileId& file) { file_ = file; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    file_ = FileId();
    return fd;
  }
  int Close();

 private:
  int fd_ = -1;
  FileId file_;  // all zero: not noted
};

// What the ledger's commands need to know of a file.
struct FileInfo {
  FileId id;
  bool regular = false;
  bool folder = false;
  bool link = false;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // the last change of the contents
  // The last change of the contents or of the file's own data (0 where the
  // system keeps no such time: Windows).
  int64_t changed_ns = 0;
  unsigned mode = 0;  // the permission bits, the sticky bit included
  unsigned owner = 0;
  unsigned group = 0;
  // The file system's block, the unit it shares between files: 0 where
  // it is not known.
  uint64_t block_size = 0;
};

// A folder, or an entry of one, held as it was found: names are then
// looked up in it, not along a path that someone could change meanwhile.
// On Linux it is a descriptor of the entry itself (O_PATH), which also
// passes folders that may be searched but not read. On Windows, and on
// systems without O_PATH, it is only the entry's path.
class Place {
 public:
  Place() = default;

 private:
  friend struct PlaceAccess;
  ScopedFd fd_;
  std::string path_;
};

enum class OpenFor {
  kReading,
  kReadingAndWriting,
  kReadingAndAppending,
  kWriting
};

// The folder a walk starts from: the current folder when `root` is empty,
// otherwise that root ("/"; "C:/" on Windows).
int OpenStart(const std::string& root, Place* place);
// Looks `name` up in `folder`, following no link: `entry` is what is
// there, a link as itself. ".." is the folder above; "." the folder.
int Look(const Place& folder, const std::string& name, Place* entry,
         FileInfo* info);
// Describes `place` itself.
int Inspect(const Place& place, FileInfo* info);
// The target of the link `link`, whose recorded size (from Look) is
// `size`; a longer target is read whole all the same.
int ReadLink(const Place& link, uint64_t size, std::string* target);
// The root that begins `path` when it is absolute ("/"; on Windows also
// "C:/"), or "" when it is relative. Paths here are written with "/".
std::string RootOf(const std::string& path);

// Opens the existing file `name` of `folder`. A link is not followed
// (ELOOP), and neither a named pipe nor a device makes the open wait or
// become the controlling terminal: what was opened is checked with
// Inspect().
int OpenExisting(const Place& folder, const std::string& name, OpenFor mode,
                 ScopedFd* fd);
// Creates `name` in `folder`; it must not exist, not even as a link
// (EEXIST). It gets `permissions` (less the umask).
int CreateNew(const Place& folder, const std::string& name, OpenFor mode,
              unsigned permissions, ScopedFd* fd);

// Describes the open file `fd`.
int Inspect(int fd, FileInfo* info);
// Describes what `name` is in `folder`; a link is described, not followed.
int InspectEntry(const Place& folder, const std::string& name, FileInfo* info);
// Whether the running user could open `name` of `folder` ("." for the
// folder itself) for writing, asked of the system rather than tried, so
// that nothing sees the file opened for writing when it is not changed.
// Read-only file systems, immutable files and access lists count too.
int CheckWritable(const Place& folder, const std::string& name);
// Whether the system lets the open file `fd` be replaced: an append-only
// or immutable file cannot be (EPERM).
int CheckReplaceable(int fd);
// The same of the entry `name` of `folder`, not followed, without opening
// it ("." for the folder itself, whose entries cannot be replaced or
// removed while it is so marked).
int CheckReplaceableEntry(const Place& folder, const std::string& name);

// Reads what is there, up to `cap` bytes; `got` is 0 at the end of the
// file. A descriptor that another program left non-blocking is waited on.
int Read(int fd, char* buf, size_t cap, size_t* got);
// Reads one byte at `offset`, leaving the file's position where it was.
int ReadByteAt(int fd, uint64_t offset, char* byte);
// How far a Write() has got, for a signal handler that may have to undo
// it: the bytes written so far, and the size of the write call under way
// (0 between calls). Lock-free, so that a handler may read it.
struct WriteProgress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> in_call{0};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Writes every byte, however many calls it takes, keeping `progress` (if
// given) up to date after each.
int Write(int fd, std::string_view data, WriteProgress* progress = nullptr);
// Makes what was written to the file durable.
int Sync(int fd);
// Asks the system to start writing `size` bytes at `offset` to the disk
// now, without waiting for them, so that a later Sync() has less to do.
// Only a hint: where the system has no such call, or refuses it, nothing
// happens, and a real failure to write is told by Sync().
void StartWriteBack(int fd, uint64_t offset, uint64_t size);
// Whether `err`, from a call on an open file, says that the file was
// replaced: on a network file system's server (ESTALE), or under Wine by
// another process (EBADF).
bool IsStale(int err);
// Cuts the file back to `size` bytes.
int Truncate(int fd, uint64_t size);
// Makes the first `length` bytes of the file `to` share the disk blocks
// of the first `length` bytes of `from`, without copying them, on a file
// system that can (XFS with reflink, Btrfs: FICLONERANGE). `length` is a
// multiple of the file system's block size. Neither file's position moves.
int CloneFront(int from, int to, uint64_t length);
// Whether `err`, from CloneFront(), says only that the files cannot share
// blocks here (another file system, different devices, Windows), so that
// the bytes are to be copied instead.
bool IsCloneRefused(int err);
// Sets the position from which the next Read() or Write() of `fd` goes on.
int SetPosition(int fd, uint64_t offset);
int SetOwner(int fd, unsigned owner, unsigned group);
int SetGroup(int fd, unsigned group);
int SetPermissions(int fd, unsigned permissions);

int Remove(const Place& folder, const std::string& name);
// Puts `from` in the place of `to`, both in `folder`, in one step.
int Rename(const Place& folder, const std::string& from, const std::string& to);
// Makes a rename or a file creation in `folder` durable.
int SyncFolder(const Place& folder);

// Whether a rename may replace a file that any run holds open: Windows
// refuses it.
#ifdef _WIN32
inline constexpr bool kReplacesOpenFiles = false;
#else
inline constexpr bool kReplacesOpenFiles = true;
#endif

// Whether the file open as `fd` is on a local file system that shares
// blocks between files (XFS, Btrfs): one where a rewrite clones the
// ledger's unchanged front, and where a run that holds the ledger open
// holds up no other run's rename (as a share that keeps Windows' rule
// would).
bool IsOnLocalCloningFileSystem(int fd);

// Whether a lock belongs to the open file it was taken on, so that other
// descriptors of the same file may be opened and closed meanwhile: not
// where only the process's record locks exist, which closing any
// descriptor of the file drops.
bool LocksBelongToTheOpenFile();

// Whether closing a descriptor gives back its locks at once: Windows may
// take its time.
#ifdef _WIN32
inline constexpr bool kCloseUnlocksAtOnce = false;
#else
inline constexpr bool kCloseUnlocksAtOnce = true;
#endif

// The lock that keeps runs apart while one of them changes the ledger:
// a write lock on one byte of the open ledger, at kLockOffset: past any
// data a ledger holds, so that no read or write of the file ever meets it
// where locks are mandatory (Windows, SMB), and below 2^63, which some
// systems do not pass on. Network file systems carry such locks to their
// server, and Wine turns Windows' into the system's, so that runs on
// Linux and on Windows, on one machine or on several, keep each other
// out. On Linux it belongs to the open file (F_OFD_SETLK); on other POSIX
// systems to the process (F_SETLK), which closing any descriptor of the
// file drops; on Windows to the handle (LockFileEx). It goes when the
// descriptor it was taken on is closed, on Windows perhaps only later.
inline constexpr uint64_t kLockOffset = uint64_t{1} << 62;

class LedgerLock {
 public:
  LedgerLock() = default;
#ifdef _WIN32
  // Gives the lock back, which closing the handle may do only later.
  ~LedgerLock();
#endif
  LedgerLock(const LedgerLock&) = delete;
  LedgerLock& operator=(const LedgerLock&) = delete;

  // Takes the lock on the file open as `fd` (for reading, writing or
  // both): 0; EWOULDBLOCK when another run holds it and `wait` is false;
  // or the error of a file system that takes no such lock. A signal that
  // ends the run ends a wait too.
  int Take(int fd, bool wait);
  // Gives the lock back, where it is held: 0, or the error.
  int Release();
  // The descriptor it was taken on is being closed, which gives the lock
  // back where kCloseUnlocksAtOnce: nothing is left to release, and that
  // number may soon be another file's.
  void Forget() { fd_ = -1; }

 private:
  int fd_ = -1;  // the descriptor the lock was taken on, not owned
};

// Sets `*held` to whether another run holds the lock on the file open as
// `fd` (for reading), without taking it for longer than the question.
// WaitUntilUnlocked() waits for whatever this calls held, so that a loop
// of the two never spins.
int IsLockHeld(int fd, bool* held);
// Waits, blocked in the system, until no run holds the lock on the file
// open as `fd` (for reading). A signal that ends the run ends the wait too.
int WaitUntilUnlocked(int fd);

// Makes fds 0, 1 and 2 safe to rely on: a closed one is taken by a
// descriptor that fails every read or write, so that a file the program
// opens never becomes its standard output, and a closed standard stream
// fails as closed. A write to a pipe nobody reads, or past the file-size
// limit, fails instead of ending the run, so that what is typed is still
// carried out. Returns 0, or the error that left a stream unguarded: the
// run must not go on then.
int GuardStandardStreams();

}  // namespace os

#endif  // CLIENTS_OS_FILES_H_
