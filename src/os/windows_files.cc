// The Windows twin of posix_files.cc. Files are opened with CreateFileW,
// sharing reading, writing and deleting, so that a listing in one run
// never keeps another run from replacing the ledger, and are then used
// through the C runtime's descriptors in binary mode: the rooms above see
// the same descriptors on both systems. System error codes are turned into
// the errno values that the POSIX room returns.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "os/console.h"
#include "os/fault_injection.h"
#include "os/files.h"
#include "os/place_access.h"
#include "os/windows_console.h"
#include "os/windows_text.h"

namespace os {

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

int LastError() { return ErrnoOf(GetLastError()); }

// The failure of a call on `path`: Windows says "access denied" where the
// path is a folder, which POSIX calls "Is a directory".
int PathError(const std::wstring& path) {
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return EISDIR;
    }
  }
  return ErrnoOf(error);
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` as CreateFileW does, and hands the handle to a descriptor.
int Open(const std::string& path, OpenFor mode, DWORD disposition,
         ScopedFd* fd) {
  DWORD access = GENERIC_READ;
  int flags = _O_BINARY | _O_RDONLY;
  if (mode == OpenFor::kReadingAndWriting) {
    access = GENERIC_READ | GENERIC_WRITE;
    flags = _O_BINARY | _O_RDWR;
  } else if (mode == OpenFor::kReadingAndAppending) {
    // Writing, not only appending: a failed append is cut back with
    // SetEndOfFile, which needs it. The runtime's _O_APPEND puts every
    // write at the end, and the ledger's lock keeps other runs out.
    access = GENERIC_READ | GENERIC_WRITE;
    flags = _O_BINARY | _O_RDWR | _O_APPEND;
  } else if (mode == OpenFor::kWriting) {
    access = GENERIC_WRITE;
    flags = _O_BINARY | _O_WRONLY;
  }
  // A link is opened as itself, not followed, as O_NOFOLLOW would refuse
  // it; what was opened is checked with Inspect().
  std::wstring wide = Wide(path);
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathError(wide);
  errno = 0;
  int taken = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (taken < 0) {
    // The runtime says why: no descriptor left, or a handle it refused.
    int err = errno != 0 ? errno : EMFILE;
    CloseHandle(h);
    return err;
  }
  fd->reset(taken);
  return 0;
}

int Describe(HANDLE h, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION about;
  DWORD type = GetFileType(h);
  *info = FileInfo();
  if (type != FILE_TYPE_DISK) return 0;  // a console, a pipe, a device
  if (!GetFileInformationByHandle(h, &about)) return LastError();
  info->id = {about.dwVolumeSerialNumber,
              (uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow};
  info->folder = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->regular = !info->folder;
  info->size = (uint64_t{about.nFileSizeHigh} << 32) | about.nFileSizeLow;
  // In steps of 100 ns.
  info->modified_ns = static_cast<int64_t>(
      ((uint64_t{about.ftLastWriteTime.dwHighDateTime} << 32) |
       about.ftLastWriteTime.dwLowDateTime) *
      100);
  info->mode = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return 0;
}

// Paths as the rooms above write them: "/" between names, no "\\?\\".
std::string Narrow(const std::wstring& wide) {
  std::wstring path = wide;
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, path.data(),
                              static_cast<int>(path.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// Where the open file `h` is: the path with every link on the way, a
// symbolic link or a junction, followed.
int FinalPath(HANDLE h, std::string* path) {
  std::wstring wide(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, wide.data(),
                                      static_cast<DWORD>(wide.size()), 0);
  if (n >= wide.size()) {
    wide.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, wide.data(),
                                  static_cast<DWORD>(wide.size()), 0);
  }
  if (n == 0 || n >= wide.size()) return LastError();
  wide.resize(n);
  *path = Narrow(wide);
  return 0;
}

int FullPath(const std::wstring& wide, std::string* path) {
  std::wstring full(1024, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()),
                             full.data(), nullptr);
  if (n == 0 || n >= full.size()) return LastError();
  full.resize(n);
  *path = Narrow(full);
  return 0;
}

// Opens what `path` leads to, following links, to be described.
HANDLE OpenToDescribe(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int ScopedFd::Close() {
  if (fd_ < 0) return 0;
  int err = _close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (int injected = fault::InjectedAtClose()) err = injected;
  return err;
}

int OpenExisting(const Place& folder, const std::string& name, OpenFor mode,
                 ScopedFd* fd) {
  if (int err = fault::Injected()) return err;
  return Open(PlaceAccess::Name(folder, name), mode, OPEN_EXISTING, fd);
}

int CreateNew(const Place& folder, const std::string& name, OpenFor mode,
              unsigned, ScopedFd* fd) {
  if (int err = fault::Injected()) return err;
  return Open(PlaceAccess::Name(folder, name), mode, CREATE_NEW, fd);
}

int Inspect(int fd, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  return Describe(h, info);
}

namespace {

// A name is taken for a link when the file it leads to is known by
// another path: so a symbolic link or a junction, met at the end of a path
// or on the way, is seen whatever kind of reparse point it is, and a
// reparse point that is no link (a cloud file's placeholder) is not.
int DescribeOnce(const std::string& path, FileInfo* info) {
  std::wstring wide = Wide(path);
  HANDLE h = OpenToDescribe(wide);
  if (h == INVALID_HANDLE_VALUE) return PathError(wide);
  std::string full, final_path;
  int err = Describe(h, info);
  if (err == 0) err = FullPath(wide, &full);
  if (err == 0) err = FinalPath(h, &final_path);
  CloseHandle(h);
  if (err != 0) return err;
  info->link =
      CompareStringOrdinal(Wide(full).c_str(), -1, Wide(final_path).c_str(), -1,
                           TRUE) != CSTR_EQUAL;
  return 0;
}

// Under Wine, a file that another process renames between the open and
// the questions cannot be asked about (EBADF): the name is looked up again.
int DescribePath(const std::string& path, FileInfo* info) {
  int err = EBADF;
  for (int tries = 0; tries < 3 && err == EBADF; ++tries) {
    err = DescribeOnce(path, info);
  }
  return err;
}

}  // namespace

int OpenStart(const std::string& root, Place* place) {
  if (int err = fault::Injected()) return err;
  PlaceAccess::Set(place, -1, root.empty() ? "." : root);
  return 0;
}

// Windows resolves ".." in a path by its text, before any link: that is
// the folder above here too, since the walk has followed every link on
// its way.
int Look(const Place& folder, const std::string& name, Place* entry,
         FileInfo* info) {
  if (int err = fault::Injected()) return err;
  std::string path = PlaceAccess::Name(folder, name);
  if (int err = DescribePath(path, info)) return err;
  PlaceAccess::Set(entry, -1, path);
  return 0;
}

int Inspect(const Place& place, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  return DescribePath(PlaceAccess::Path(place), info);
}

int InspectEntry(const Place& folder, const std::string& name, FileInfo* info) {
  if (int err = fault::Injected()) return err;
  return DescribePath(PlaceAccess::Name(folder, name), info);
}

// The whole path the link leads to, from its root: Windows tells where a
// link finally leads rather than what it holds.
int ReadLink(const Place& link, uint64_t, std::string* target) {
  if (int err = fault::Injected()) return err;
  std::wstring wide = Wide(PlaceAccess::Path(link));
  HANDLE h = OpenToDescribe(wide);
  if (h == INVALID_HANDLE_VALUE) return PathError(wide);
  int err = FinalPath(h, target);
  CloseHandle(h);
  return err;
}

std::string RootOf(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') {
    return path.substr(0, 3);
  }
  if (path.starts_with("//")) {  // //server/share/
    size_t share = path.find('/', 2);
    size_t end = share == std::string::npos ? share : path.find('/', share + 1);
    return end == std::string::npos ? path : path.substr(0, end + 1);
  }
  return path.starts_with('/') ? std::string(1, '/') : std::string();
}

int CheckWritable(const Place& folder, const std::string& name) {
  if (int err = fault::Injected()) return err;
  DWORD attributes =
      GetFileAttributesW(Wide(PlaceAccess::Name(folder, name)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // A folder's read-only mark does not keep files in it from changing.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

// The read-only attribute, which CheckWritable() sees, is Windows' only
// mark that keeps a file from being replaced.
int CheckReplaceable(int) {
  if (int err = fault::Injected()) return err;
  return 0;
}

int CheckReplaceableEntry(const Place&, const std::string&) {
  if (int err = fault::Injected()) return err;
  return 0;
}

int Read(int fd, char* buf, size_t cap, size_t* got) {
  if (int err = fault::Injected()) return err;
  if (fd == kStandardInputFd && IsConsole(fd)) {
    DWORD error = ReadConsoleText(buf, cap, got);
    return error == 0 ? 0 : ErrnoOf(error);
  }
  int n = _read(fd, buf, static_cast<unsigned>(cap));
  if (n < 0) return errno;
  *got = static_cast<size_t>(n);
  return 0;
}

int ReadByteAt(int fd, uint64_t offset, char* byte) {
  if (int err = fault::Injected()) return err;
  __int64 position = _telli64(fd);
  if (position < 0) return errno;
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return errno;
  int n = _read(fd, byte, 1);
  int err = n < 0 ? errno : n == 1 ? 0 : EIO;  // EIO: shorter than it was
  if (_lseeki64(fd, position, SEEK_SET) < 0 && err == 0) err = errno;
  return err;
}

int Write(int fd, std::string_view data, WriteProgress* progress) {
  if (int err = fault::Injected()) return err;
  WriteProgress unused;
  if (progress == nullptr) progress = &unused;
  if (fd != kStandardInputFd && IsConsole(fd)) {
    progress->in_call = data.size();
    DWORD error = WriteConsoleText(fd, data);
    progress->in_call = 0;
    if (error != 0) return ErrnoOf(error);
    progress->done += data.size();
    return 0;
  }
  while (!data.empty()) {
    unsigned piece = data.size() > (1u << 30)
                         ? (1u << 30)
                         : static_cast<unsigned>(data.size());
    progress->in_call = piece;
    int n = _write(fd, data.data(), piece);
    if (n > 0) progress->done += static_cast<uint64_t>(n);
    progress->in_call = 0;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int Sync(int fd) {
  if (int err = fault::Injected()) return err;
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  return FlushFileBuffers(h) ? 0 : LastError();
}

void StartWriteBack(int, uint64_t, uint64_t) {}

int Truncate(int fd, uint64_t size) {
  if (int err = fault::Injected()) return err;
  return _chsize_s(fd, static_cast<__int64>(size));
}

// Block cloning (ReFS) is not asked for: the bytes are copied.
int CloneFront(int, int, uint64_t) {
  if (int err = fault::Injected()) return err;
  return ENOSYS;
}

bool IsCloneRefused(int err) { return err == ENOSYS; }

int SetPosition(int fd, uint64_t offset) {
  if (int err = fault::Injected()) return err;
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return errno;
  return 0;
}

// Owners, groups and permission bits are POSIX's; a Windows file keeps the
// access list of the folder it is made in.
int SetOwner(int, unsigned, unsigned) {
  if (int err = fault::Injected()) return err;
  return 0;
}
int SetGroup(int, unsigned) {
  if (int err = fault::Injected()) return err;
  return 0;
}
int SetPermissions(int, unsigned) {
  if (int err = fault::Injected()) return err;
  return 0;
}

int Remove(const Place& folder, const std::string& name) {
  if (int err = fault::Injected()) return err;
  std::wstring wide = Wide(PlaceAccess::Name(folder, name));
  return DeleteFileW(wide.c_str()) ? 0 : PathError(wide);
}

int Rename(const Place& folder, const std::string& from,
           const std::string& to) {
  if (int err = fault::Injected()) return err;
  std::wstring wide_from = Wide(PlaceAccess::Name(folder, from));
  std::wstring wide_to = Wide(PlaceAccess::Name(folder, to));
  // One step, never a delete and a rename. A virus scanner or the indexer
  // may hold a freshly written file for a moment, and a run that waits for
  // the ledger's lock holds the ledger open until the run replacing it
  // has handed the lock over: try again, for 2 seconds in all.
  constexpr int kRenameTries = 200;
  constexpr DWORD kBetweenRenames = 10;  // ms
  for (int tries = 0;; ++tries) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    DWORD error = GetLastError();
    bool held =
        error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || tries == kRenameTries) return ErrnoOf(error);
    Sleep(kBetweenRenames);
  }
}

// MOVEFILE_WRITE_THROUGH has made the rename durable.
int SyncFolder(const Place&) {
  if (int err = fault::Injected()) return err;
  return 0;
}

namespace {

// The one byte at kLockOffset.
OVERLAPPED LockPlace() {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(kLockOffset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  return at;
}

// 0, EWOULDBLOCK where another holds the lock, or the error.
int LockByte(HANDLE h, bool wait) {
  OVERLAPPED at = LockPlace();
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK;
  if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(h, flags, 0, 1, 0, &at)) return 0;
  DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : ErrnoOf(error);
}

int UnlockByte(HANDLE h) {
  OVERLAPPED at = LockPlace();
  return UnlockFileEx(h, 0, 1, 0, &at) ? 0 : LastError();
}

}  // namespace

// Under Wine, a file that another process has replaced cannot be asked
// about; Windows itself tells of a replaced file by the name check.
bool IsStale(int err) { return err == EBADF; }

LedgerLock::~LedgerLock() { (void)Release(); }

// No file system of Windows' clones for this program.
bool IsOnLocalCloningFileSystem(int) { return false; }

// LockFileEx's locks are the handle's.
bool LocksBelongToTheOpenFile() { return true; }

int LedgerLock::Take(int fd, bool wait) {
  if (int err = fault::Injected()) return err;
  // A wait on a handle opened without overlapping returns once the lock
  // is taken.
  if (int err = LockByte(HandleOf(fd), wait)) return err;
  fd_ = fd;
  return 0;
}

int LedgerLock::Release() {
  if (fd_ < 0) return 0;
  int err = UnlockByte(HandleOf(fd_));
  fd_ = -1;
  return err;
}

// Windows has no question that leaves the lock alone: it is taken, and
// given back at once.
int IsLockHeld(int fd, bool* held) {
  if (int err = fault::Injected()) return err;
  int err = LockByte(HandleOf(fd), false);
  *held = err == EWOULDBLOCK;
  if (err == 0) err = UnlockByte(HandleOf(fd));
  return err == EWOULDBLOCK ? 0 : err;
}

int WaitUntilUnlocked(int fd) {
  if (int err = fault::Injected()) return err;
  // Exclusive, as IsLockHeld() asks: a shared lock would pass a shared
  // one that some program holds, which IsLockHeld() calls held.
  if (int err = LockByte(HandleOf(fd), true)) return err;
  return UnlockByte(HandleOf(fd));
}

int GuardStandardStreams() {
  // Typed input is read as bytes, as on other systems: the console's own
  // reads drop the CR of a CRLF. Output stays in text mode, so that a line
  // ends with CRLF as Windows programs' lines do. A console is read and
  // written as UTF-16 instead (windows_console.cc).
  _setmode(0, _O_BINARY);
  const int wrong_way[] = {_O_WRONLY, _O_RDONLY, _O_RDONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    int taken = _open("NUL", wrong_way[fd] | _O_BINARY);
    if (taken < 0) return errno;
    if (taken == fd) continue;
    int err = _dup2(taken, fd) == 0 ? 0 : errno;
    _close(taken);
    if (err != 0) return err;
  }
  FindConsoles();
  return 0;
}

}  // namespace os
