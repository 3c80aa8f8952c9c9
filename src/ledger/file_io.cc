#include "ledger/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ledger {

ScopedFd::~ScopedFd() { Close(); }

void ScopedFd::reset(int fd) {
  Close();
  fd_ = fd;
}

int ScopedFd::Close() {
  if (fd_ < 0) return 0;
  int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return err;
}

namespace {

void Describe(const struct stat& st, FileInfo* info) {
  info->id = {static_cast<uint64_t>(st.st_dev),
              static_cast<uint64_t>(st.st_ino)};
  info->regular = S_ISREG(st.st_mode);
  info->folder = S_ISDIR(st.st_mode);
  info->link = S_ISLNK(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->mode = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->group = st.st_gid;
}

// Waits until a non-blocking descriptor is ready for `events`.
void WaitFor(int fd, short events) {
  struct pollfd ready = {fd, events, 0};
  ::poll(&ready, 1, -1);
}

}  // namespace

Status Inspect(int fd, const std::string& name, FileInfo* info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::Failed(name, errno);
  Describe(st, info);
  return Status::Ok();
}

Status InspectPath(const std::string& path, FileInfo* info, bool* exists) {
  struct stat st;
  *exists = ::lstat(path.c_str(), &st) == 0;
  if (*exists) Describe(st, info);
  if (*exists || errno == ENOENT) return Status::Ok();
  return Status::Failed(path, errno);
}

Status OpenRegular(const std::string& path, const std::string& name, int flags,
                   ScopedFd* fd, FileInfo* info) {
  // O_NONBLOCK lets a named pipe with no writer open at once; it changes
  // nothing for a regular file. The kind is checked on what was opened, so
  // that nothing can be swapped in between.
  fd->reset(::open(path.c_str(),
                   flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd->valid()) {
    return errno == ENOENT ? Status::Ok() : Status::Failed(name, errno);
  }
  Status s = Inspect(fd->get(), name, info);
  if (s.ok() && info->folder) s = Status::Failed(name, EISDIR);
  if (s.ok() && !info->regular) s = Status::Refused(name, kNotRegular);
  if (!s.ok()) fd->reset(-1);
  return s;
}

Status CheckWritable(const std::string& path, const std::string& name) {
  // With the effective user, as an open would be checked: read-only file
  // systems, immutable files and access lists count too.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK,
                  AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return Status::Failed(name, errno);
  }
  return Status::Ok();
}

Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got) {
  for (;;) {
    ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return Status::Ok();
    }
    if (errno == EAGAIN) {
      WaitFor(fd, POLLIN);
    } else if (errno != EINTR) {
      return Status::Failed(name, errno);
    }
  }
}

Status Rewind(int fd, const char* name) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return Status::Failed(name, errno);
  return Status::Ok();
}

Status WriteAll(int fd, const char* name, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EAGAIN) WaitFor(fd, POLLOUT);
      if (errno == EINTR || errno == EAGAIN) continue;
      return Status::Failed(name, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

std::string FolderName(const std::string& folder) {
  return folder == "." ? "the current folder" : folder;
}

Status SyncFolder(const std::string& folder) {
  ScopedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Status::Failed(FolderName(folder), errno);
  if (::fsync(dir.get()) != 0) return Status::Failed(FolderName(folder), errno);
  return Status::Ok();
}

Status FolderLock::Acquire(const std::string& folder) {
  fd_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.valid()) return Status::Failed(FolderName(folder), errno);
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Status::Failed(FolderName(folder), errno);
  }
  return Status::Ok();
}

void GuardStandardStreams() {
  // /dev/null opened the wrong way round: reading standard input, or
  // writing standard output or error, then fails with EBADF as it did.
  // Where there is no /dev/null, a folder fails both ways.
  const int wrong_way[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int taken = ::open("/dev/null", wrong_way[fd]);
    if (taken < 0) taken = ::open("/", O_RDONLY | O_DIRECTORY);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
}

FileWriter::FileWriter(int fd, const char* name)
    : fd_(fd), name_(name), buf_(new char[kBlockSize]) {}

bool FileWriter::Fits(size_t size) const {
  // Data of half a block or more goes out in a write of its own, straight
  // from where it is: copying it into the buffer first would save few
  // write(2) calls and cost a copy of every byte.
  return size < kBlockSize / 2 && size <= kBlockSize - used_;
}

Status FileWriter::Append(std::string_view data) {
  if (!Fits(data.size()) && status_.ok()) status_ = Flush();
  if (!status_.ok()) return status_;
  if (Fits(data.size())) {
    std::memcpy(buf_.get() + used_, data.data(), data.size());
    used_ += data.size();
  } else {
    status_ = WriteAll(fd_, name_, data);
  }
  return status_;
}

Status FileWriter::Flush() {
  if (!status_.ok() || used_ == 0) return status_;
  status_ = WriteAll(fd_, name_, std::string_view(buf_.get(), used_));
  used_ = 0;
  return status_;
}

}  // namespace ledger
