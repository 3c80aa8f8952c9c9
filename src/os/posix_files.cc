#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/features.h"
#if CLIENTS_HAVE_FILE_FLAGS || CLIENTS_HAVE_CLONE_RANGE
#include <linux/fs.h>  // the append-only and immutable flags, the clone
#endif
#if CLIENTS_HAVE_FILE_SYSTEM_KIND
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>

#include "os/fault_injection.h"
#include "os/files.h"
#include "os/place_access.h"

namespace os {

namespace {

// errno, or 0, after a call that returns 0 on success.
int ErrorOf(int result) { return result == 0 ? 0 : errno; }

void Describe(const struct stat& st, FileInfo* info) {
  info->id = {static_cast<uint64_t>(st.st_dev),
              static_cast<uint64_t>(st.st_ino)};
  info->regular = S_ISREG(st.st_mode);
  info->folder = S_ISDIR(st.st_mode);
  info->link = S_ISLNK(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->modified_ns =
      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  info->changed_ns =
      int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  info->mode = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->group = st.st_gid;
  info->block_size = static_cast<uint64_t>(st.st_blksize);
}

int FlagsFor(OpenFor mode) {
  switch (mode) {
    case OpenFor::kReading:
      return O_RDONLY;
    case OpenFor::kReadingAndWriting:
      return O_RDWR;
    case OpenFor::kReadingAndAppending:
      return O_RDWR | O_APPEND;
    case OpenFor::kWriting:
      return O_WRONLY;
  }
  return O_RDONLY;
}

// Waits until a non-blocking descriptor is ready for `events`. A failed
// wait is the failure of the read or write that waited.
int WaitFor(int fd, short events) {
  struct pollfd ready = {fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

#if !CLIENTS_HAVE_OFD_LOCKS
// Where the only locks are the process's record locks, closing any
// descriptor of a file gives back every lock the process holds on it. So
// while a LedgerLock is held, a descriptor of its file that is closed
// (a look at the ledger by a second name, say) is kept open instead, and
// closed only once that lock is given back: the lock never goes silently.
namespace {

struct Locked {
  FileId id;
  int fd = -1;  // the descriptor the lock was taken on; -1: a free slot
};
// A run holds two locks at most (the ledger's and its scratch file's).
Locked locked[4];

struct Parked {
  FileId id;
  bool unknown = false;  // its file could not be told: kept all the same
  int fd = -1;
};
Parked parked[32];

bool IdOf(int fd, FileId* id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

// 0, or the error that leaves the lock unguarded: it is then not kept.
int NoteLocked(int fd) {
  FileId id;
  if (!IdOf(fd, &id)) return errno;
  for (Locked& slot : locked) {
    if (slot.fd < 0) {
      slot = {id, fd};
      return 0;
    }
  }
  return ENOLCK;
}

// The lock taken on `fd` is given back, or goes with it: the descriptors
// kept open for it are closed now, unless another lock on the file stays.
void ForgetLocked(int fd) {
  for (Locked& slot : locked) {
    if (slot.fd != fd) continue;
    const FileId id = slot.id;
    slot = Locked();
    bool none_left = true;
    for (const Locked& other : locked) {
      if (other.fd >= 0 && other.id == id) return;
      none_left = none_left && other.fd < 0;
    }
    // One whose file could not be told goes once no lock is left.
    for (Parked& kept : parked) {
      if (kept.fd >= 0 && (kept.id == id || (none_left && kept.unknown))) {
        (void)::close(kept.fd);
        kept = Parked();
      }
    }
    return;
  }
}

// Whether closing `fd`, which reaches `id` where its opener noted it,
// would give back a lock another descriptor holds: it is then kept open,
// until that lock goes. With no room left to note it, it stays open for
// the rest of the run: a descriptor is lost, never the lock.
bool KeptForALock(int fd, FileId id) {
  bool any = false;
  for (const Locked& slot : locked) any = any || slot.fd >= 0;
  if (!any) return false;
  const bool unknown = id == FileId() && !IdOf(fd, &id);
  bool locks_its_file = unknown;
  for (const Locked& slot : locked) {
    locks_its_file = locks_its_file || (slot.fd >= 0 && slot.id == id);
  }
  if (!locks_its_file) return false;
  for (Parked& kept : parked) {
    if (kept.fd < 0) {
      kept = {id, unknown, fd};
      return true;
    }
  }
  return true;
}

}  // namespace
#endif

int ScopedFd::Close() {
  if (fd_ < 0) return 0;
#if !CLIENTS_HAVE_OFD_LOCKS
  ForgetLocked(fd_);
  if (KeptForALock(fd_, file_)) {
    fd_ = -1;
    file_ = FileId();
    return 0;
  }
#endif
  int err = ErrorOf(::close(fd_));
  fd_ = -1;
  file_ = FileId();
  if (int injected = fault::InjectedAtClose()) err = injected;
  return err;
}

namespace {

#if CLIENTS_HAVE_PINNED_WALK
constexpr int kPlaceFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

int OpenPlace(int at, const std::string& name, Place* place) {
  int fd = ::openat(at, name.c_str(), kPlaceFlags);
  if (fd < 0) return errno;
  PlaceAccess::Set(place, fd, "");
  return 0;
}
#else
// Without O_PATH a place is its path, `name`, taken from the current folder.
int OpenPlace(int, const std::string& name, Place* place) {
  PlaceAccess::Set(place, -1, name);
  return 0;
}
#endif

int DescribeAt(int at, const std::string& name, int flags, FileInfo* info) {
  struct stat st;
  if (::fstatat(at, name.c_str(), &st, flags) != 0) return errno;
  Describe(st, info);
  return 0;
}

int DescribePlace(const Place& place, FileInfo* info) {
#if CLIENTS_HAVE_PINNED_WALK
  if (PlaceAccess::Fd(place) != AT_FDCWD) {
    return DescribeAt(PlaceAccess::Fd(place), "", AT_EMPTY_PATH, info);
  }
#endif
  return DescribeAt(AT_FDCWD, PlaceAccess::Path(place), AT_SYMLINK_NOFOLLOW,
                    info);
}

}  // namespace

int OpenStart(const std::string& root, Place* place) {
  if (int err = fault::Injected()) return err;
  return OpenPlace(AT_FDCWD, root.empty() ? "." : root, place);
}

int Look(const Place& folder, const std::string& name, Place* entry,
         FileInfo* info) {
  if (int err = fault::Injected()) return err;
  std::string path = PlaceAccess::Name(folder, name);
  int at = PlaceAccess::Fd(folder);
  // The entry is opened first and described through its descriptor, so
  // that what is described is what the walk goes on from.
  if (int err = OpenPlace(at, path, entry)) return err;
  return DescribePlace(*entry, info);
}

int Inspect(const Place& place, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  return DescribePlace(place, info);
}

int ReadLink(const Place& link, uint64_t size, std::string* target) {
  if (int err = fault::Injected()) return err;
  int at = PlaceAccess::Fd(link);
  std::string name = at == AT_FDCWD ? PlaceAccess::Path(link) : "";
  // One byte more than the link's recorded size shows whether its target
  // is longer: a link changed meanwhile, or one whose size the system
  // records short of its target (0 under /proc). The room then grows until
  // the target fits.
  std::string buf(static_cast<size_t>(size) + 1, '\0');
  for (;; buf.resize(2 * buf.size())) {
    ssize_t n = ::readlinkat(at, name.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == buf.size()) continue;
    *target = buf.substr(0, static_cast<size_t>(n));
    return 0;
  }
}

std::string RootOf(const std::string& path) {
  return path.starts_with('/') ? std::string(1, '/') : std::string();
}

namespace {

// Takes the descriptor an open returned into `fd`: 0, or the open's error.
// Where locks belong to the process, it also notes the file the descriptor
// reaches, so that closing it later needs no look that could fail unseen;
// a file that cannot be told is then an error too, `fd` left open for the
// caller to deal with.
int TakeOpened(int opened, ScopedFd* fd) {
  int err = opened < 0 ? errno : 0;
  fd->reset(opened);
#if !CLIENTS_HAVE_OFD_LOCKS
  FileId id;
  if (err == 0 && !IdOf(opened, &id)) err = errno;
  if (err == 0) fd->NoteFile(id);
#endif
  return err;
}

}  // namespace

int OpenExisting(const Place& folder, const std::string& name, OpenFor mode,
                 ScopedFd* fd) {
  if (int err = fault::Injected()) return err;
  // O_NONBLOCK lets a named pipe with no writer open at once; it changes
  // nothing for a regular file.
  int err = TakeOpened(
      ::openat(PlaceAccess::Fd(folder), PlaceAccess::Name(folder, name).c_str(),
               FlagsFor(mode) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC),
      fd);
  if (err != 0) fd->reset(-1);
  return err;
}

int CreateNew(const Place& folder, const std::string& name, OpenFor mode,
              unsigned permissions, ScopedFd* fd) {
  if (int err = fault::Injected()) return err;
  const std::string path = PlaceAccess::Name(folder, name);
  int err = TakeOpened(
      ::openat(PlaceAccess::Fd(folder), path.c_str(),
               FlagsFor(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(permissions)),
      fd);
  if (err != 0 && fd->valid()) {
    // Made, but its file cannot be told: it goes again by its name, as
    // callers remove a file they made and could not look at, and then
    // nothing was made.
    (void)::unlinkat(PlaceAccess::Fd(folder), path.c_str(), 0);
    fd->reset(-1);
  }
  return err;
}

int Inspect(int fd, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  Describe(st, info);
  return 0;
}

int InspectEntry(const Place& folder, const std::string& name, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  return DescribeAt(PlaceAccess::Fd(folder), PlaceAccess::Name(folder, name),
                    AT_SYMLINK_NOFOLLOW, info);
}

int CheckWritable(const Place& folder, const std::string& name) {
  if (int err = fault::Injected()) return err;
  // With the effective user, as an open would be checked.
  return ErrorOf(::faccessat(PlaceAccess::Fd(folder),
                             PlaceAccess::Name(folder, name).c_str(), W_OK,
                             AT_EACCESS | AT_SYMLINK_NOFOLLOW));
}

int CheckReplaceable(int fd) {
  if (int err = fault::Injected()) return err;
#if CLIENTS_HAVE_FILE_FLAGS
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    // File systems without such flags say so: nothing forbids then.
    bool unknown = errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP;
    return unknown ? 0 : errno;
  }
  if (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) return EPERM;
#else
  (void)fd;
#endif
  return 0;
}

int CheckReplaceableEntry(const Place& folder, const std::string& name) {
  if (int err = fault::Injected()) return err;
#if CLIENTS_HAVE_STATX_ATTRIBUTES
  struct statx about;
  if (::statx(PlaceAccess::Fd(folder), PlaceAccess::Name(folder, name).c_str(),
              AT_SYMLINK_NOFOLLOW, 0, &about) != 0) {
    // Without statx the marks cannot be read: nothing forbids then.
    return errno == ENOSYS ? 0 : errno;
  }
  constexpr uint64_t kMarks = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if (about.stx_attributes & about.stx_attributes_mask & kMarks) return EPERM;
#else
  (void)folder, (void)name;
#endif
  return 0;
}

int Read(int fd, char* buf, size_t cap, size_t* got) {
  if (int err = fault::Injected()) return err;
  for (;;) {
    ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    int err = errno;
    if (err == EAGAIN) err = WaitFor(fd, POLLIN);
    if (err != 0 && err != EINTR) return err;
  }
}

int ReadByteAt(int fd, uint64_t offset, char* byte) {
  if (int err = fault::Injected()) return err;
  for (;;) {
    ssize_t n = ::pread(fd, byte, 1, static_cast<off_t>(offset));
    if (n == 1) return 0;
    if (n == 0) return EIO;  // the file is shorter than it was
    if (errno != EINTR) return errno;
  }
}

int Write(int fd, std::string_view data, WriteProgress* progress) {
  if (int err = fault::Injected()) return err;
  WriteProgress unused;
  if (progress == nullptr) progress = &unused;
  while (!data.empty()) {
    progress->in_call = data.size();
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) progress->done += static_cast<uint64_t>(n);
    progress->in_call = 0;
    if (n < 0) {
      int err = errno;
      if (err == EAGAIN) err = WaitFor(fd, POLLOUT);
      if (err != 0 && err != EINTR) return err;
      continue;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int Sync(int fd) {
  if (int err = fault::Injected()) return err;
#if CLIENTS_HAVE_FULLFSYNC
  // Where it exists (macOS), fsync() stops at the disk's own cache; this
  // goes through it. File systems that lack it fall back to fsync().
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ErrorOf(::fsync(fd));
}

void StartWriteBack(int fd, uint64_t offset, uint64_t size) {
#if CLIENTS_HAVE_SYNC_FILE_RANGE
  (void)::sync_file_range(fd, static_cast<off_t>(offset),
                          static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)size;
#endif
}

int Truncate(int fd, uint64_t size) {
  if (int err = fault::Injected()) return err;
  return ErrorOf(::ftruncate(fd, static_cast<off_t>(size)));
}

int CloneFront(int from, int to, uint64_t length) {
  if (int err = fault::Injected()) return err;
#if CLIENTS_HAVE_CLONE_RANGE
  struct file_clone_range range = {};
  range.src_fd = from;
  range.src_length = length;
  return ErrorOf(::ioctl(to, FICLONERANGE, &range));
#else
  (void)from, (void)to, (void)length;
  return EOPNOTSUPP;
#endif
}

bool IsCloneRefused(int err) {
  // EOPNOTSUPP: the file system shares no blocks (ext4, tmpfs); EXDEV:
  // the files are on different ones; EINVAL: it cannot share these
  // (blocks it does not align with); ENOTTY: the call is not known.
  return err == EOPNOTSUPP || err == ENOTSUP || err == EXDEV || err == EINVAL ||
         err == ENOTTY || err == ENOSYS;
}

int SetPosition(int fd, uint64_t offset) {
  if (int err = fault::Injected()) return err;
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
  return 0;
}

int SetOwner(int fd, unsigned owner, unsigned group) {
  if (int err = fault::Injected()) return err;
  return ErrorOf(::fchown(fd, owner, group));
}

int SetGroup(int fd, unsigned group) {
  if (int err = fault::Injected()) return err;
  return ErrorOf(::fchown(fd, static_cast<uid_t>(-1), group));
}

int SetPermissions(int fd, unsigned permissions) {
  if (int err = fault::Injected()) return err;
  return ErrorOf(::fchmod(fd, static_cast<mode_t>(permissions)));
}

int Remove(const Place& folder, const std::string& name) {
  if (int err = fault::Injected()) return err;
  return ErrorOf(::unlinkat(PlaceAccess::Fd(folder),
                            PlaceAccess::Name(folder, name).c_str(), 0));
}

int Rename(const Place& folder, const std::string& from,
           const std::string& to) {
  if (int err = fault::Injected()) return err;
  int at = PlaceAccess::Fd(folder);
  return ErrorOf(::renameat(at, PlaceAccess::Name(folder, from).c_str(), at,
                            PlaceAccess::Name(folder, to).c_str()));
}

namespace {

// The folder opened for reading: a descriptor of a place (O_PATH) can
// be neither synced nor locked.
int OpenFolder(const Place& folder, ScopedFd* fd) {
  fd->reset(::openat(PlaceAccess::Fd(folder),
                     PlaceAccess::Name(folder, ".").c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd->valid() ? 0 : errno;
}

}  // namespace

int SyncFolder(const Place& folder) {
  if (int err = fault::Injected()) return err;
  ScopedFd dir;
  if (int err = OpenFolder(folder, &dir)) return err;
  int err = Sync(dir.get());
  // A folder holds none of the run's locks: closing it gives none back.
  (void)::close(dir.release());
  return err;
}

namespace {

// A 32-bit off_t would put the lock on byte 0, apart from other machines'.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// The one byte at kLockOffset, for `type`: F_WRLCK or F_UNLCK.
struct flock LockRange(short type) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kLockOffset);
  range.l_len = 1;
  return range;
}

#if CLIENTS_HAVE_OFD_LOCKS
constexpr int kTryLock = F_OFD_SETLK, kWaitLock = F_OFD_SETLKW,
              kAskLock = F_OFD_GETLK;
#else
constexpr int kTryLock = F_SETLK, kWaitLock = F_SETLKW, kAskLock = F_GETLK;
#endif

}  // namespace

bool IsStale(int err) { return err == ESTALE; }

bool LocksBelongToTheOpenFile() { return CLIENTS_HAVE_OFD_LOCKS; }

bool IsOnLocalCloningFileSystem(int fd) {
#if CLIENTS_HAVE_FILE_SYSTEM_KIND
  struct statfs about;
  if (::fstatfs(fd, &about) != 0) return false;
  return about.f_type == XFS_SUPER_MAGIC || about.f_type == BTRFS_SUPER_MAGIC;
#else
  (void)fd;
  return false;
#endif
}

int LedgerLock::Take(int fd, bool wait) {
  if (int err = fault::Injected()) return err;
  struct flock range = LockRange(F_WRLCK);
  while (::fcntl(fd, wait ? kWaitLock : kTryLock, &range) != 0) {
    // A lock another holds is EAGAIN, or EACCES on some systems.
    if (errno == EAGAIN || errno == EACCES) return EWOULDBLOCK;
    if (errno != EINTR) return errno;
  }
#if !CLIENTS_HAVE_OFD_LOCKS
  if (int err = NoteLocked(fd)) {
    range = LockRange(F_UNLCK);
    (void)::fcntl(fd, kTryLock, &range);
    return err;
  }
#endif
  fd_ = fd;
  return 0;
}

int LedgerLock::Release() {
  if (fd_ < 0) return 0;
  struct flock range = LockRange(F_UNLCK);
  int err = ::fcntl(fd_, kTryLock, &range) == 0 ? 0 : errno;
#if !CLIENTS_HAVE_OFD_LOCKS
  ForgetLocked(fd_);
#endif
  fd_ = -1;
  return err;
}

int IsLockHeld(int fd, bool* held) {
  if (int err = fault::Injected()) return err;
  // Asked as a read lock, which only a write lock (a run's) keeps out: a
  // read lock that some program holds is no run, and is not waited for.
  struct flock range = LockRange(F_RDLCK);
  if (::fcntl(fd, kAskLock, &range) != 0) return errno;
  *held = range.l_type != F_UNLCK;
  return 0;
}

int WaitUntilUnlocked(int fd) {
  if (int err = fault::Injected()) return err;
  // A read lock, which a descriptor open for reading may take, waits for
  // a write lock as another write lock would.
  struct flock range = LockRange(F_RDLCK);
  while (::fcntl(fd, kWaitLock, &range) != 0) {
    if (errno != EINTR) return errno;
  }
  range = LockRange(F_UNLCK);
  return ::fcntl(fd, kTryLock, &range) == 0 ? 0 : errno;
}

int GuardStandardStreams() {
  // /dev/null opened the wrong way round: reading standard input, or
  // writing standard output or error, then fails with EBADF as it did.
  // Where there is no /dev/null, a folder fails both ways.
  const int wrong_way[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int taken = ::open("/dev/null", wrong_way[fd]);
    if (taken < 0) taken = ::open("/", O_RDONLY | O_DIRECTORY);
    if (taken < 0) return errno;
    if (taken == fd) continue;
    int err = ::dup2(taken, fd) == fd ? 0 : errno;
    ::close(taken);
    if (err != 0) return err;
  }
  // Cannot fail: the signals and the action are valid. A write past the
  // file-size limit then fails with EFBIG, as a full disk would.
  (void)::signal(SIGPIPE, SIG_IGN);
  (void)::signal(SIGXFSZ, SIG_IGN);
  return 0;
}

}  // namespace os
