#ifndef CLIENTS_SYSTEM_FILES_H_
#define CLIENTS_SYSTEM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one room that talks to the operating system about files, folders
// and the standard streams; nothing above it includes the system's own
// headers. Each call returns 0 when it succeeded and the system's error
// number (an errno value such as ENOENT) when it did not.
namespace os {

constexpr int kStandardInputFd = 0;
constexpr int kStandardOutputFd = 1;

// Owns a file descriptor and closes it when it goes out of scope. Code
// that needs to see the result of closing calls Close() itself.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Close();

 private:
  int fd_ = -1;
};

// A file, whatever name it is reached by.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileId&) const = default;
};

// What the ledger's commands need to know of a file.
struct FileInfo {
  FileId id;
  bool regular = false;
  bool folder = false;
  bool link = false;
  uint64_t size = 0;
  unsigned mode = 0;  // the permission bits
  unsigned owner = 0;
  unsigned group = 0;
};

enum class OpenFor { kReading, kReadingAndAppending, kWriting };

// Opens the existing file `path`. A link is not followed (ELOOP), and
// neither a named pipe nor a device makes the open wait or become the
// controlling terminal: what was opened is checked with Inspect().
int OpenExisting(const std::string& path, OpenFor mode, ScopedFd* fd);

// Creates `path`, which must not exist, not even as a link (EEXIST), with
// `permissions` (less the umask).
int CreateNew(const std::string& path, OpenFor mode, unsigned permissions,
              ScopedFd* fd);

// Describes the open file `fd`.
int Inspect(int fd, FileInfo* info);
// Describes what is at `path`; a link is described, not followed.
int InspectPath(const std::string& path, FileInfo* info);
// Describes what `path` leads to, following links.
int InspectTarget(const std::string& path, FileInfo* info);
// The target of the link `path`, whose size (from InspectPath) is `size`.
int ReadLink(const std::string& path, uint64_t size, std::string* target);
// The root that begins `path` when it is absolute ("/"; on Windows also
// "C:/"), or "" when it is relative. Paths here are written with "/".
std::string RootOf(const std::string& path);
// Whether the running user could open `path` for writing, asked of the
// system rather than tried, so that nothing sees the file opened for
// writing when it is not changed. Read-only file systems, immutable files
// and access lists count too.
int CheckWritable(const std::string& path);
// The user the program runs as, for permission rules.
unsigned RunningUser();

// Reads what is there, up to `cap` bytes; `got` is 0 at the end of the
// file. A descriptor that another program left non-blocking is waited on.
int Read(int fd, char* buf, size_t cap, size_t* got);
// Reads one byte at `offset`.
int ReadByteAt(int fd, uint64_t offset, char* byte);
// Writes every byte, however many calls it takes.
int Write(int fd, std::string_view data);
// Makes what was written to the file durable.
int Sync(int fd);
// Asks the system to start writing `size` bytes at `offset` to the disk
// now, without waiting for them, so that a later Sync() has less to do.
// Only a hint: where the system has no such call, or refuses it, nothing
// happens, and a real failure to write is told by Sync().
void StartWriteBack(int fd, uint64_t offset, uint64_t size);
// Cuts the file back to `size` bytes.
int Truncate(int fd, uint64_t size);
int SetOwner(int fd, unsigned owner, unsigned group);
int SetGroup(int fd, unsigned group);
int SetPermissions(int fd, unsigned permissions);

int Remove(const std::string& path);
// Puts `from` in the place of `to`, in one step.
int Rename(const std::string& from, const std::string& to);
// Makes a rename or a file creation in `folder` durable.
int SyncFolder(const std::string& folder);

// Holds an exclusive advisory lock on a folder while it lives.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits, silently, until the lock on `folder` is free.
  int Acquire(const std::string& folder);

 private:
#ifdef _WIN32
  void* mutex_ = nullptr;  // a named mutex
#else
  ScopedFd fd_;  // the folder, locked with flock()
#endif
};

// Makes fds 0, 1 and 2 safe to rely on: a closed one is taken by a
// descriptor that fails every read or write, so that a file the program
// opens never becomes its standard output, and a closed standard stream
// fails as closed. A write to a pipe nobody reads, or past the file-size
// limit, fails instead of ending the run, so that what is typed is still
// carried out.
void GuardStandardStreams();

}  // namespace os

#endif  // CLIENTS_SYSTEM_FILES_H_
