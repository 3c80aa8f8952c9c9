#include "ledger/file_io.h"

#include <fcntl.h>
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

Status OpenForReading(const char* path, ScopedFd* fd) {
  fd->reset(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd->valid() || errno == ENOENT) return Status::Ok();
  return Status::Failed(path, errno);
}

Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got) {
  for (;;) {
    ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR) return Status::Failed(name, errno);
  }
}

Status WriteAll(int fd, const char* name, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Failed(name, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status SyncFolder() {
  ScopedFd dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Status::Failed(".", errno);
  if (::fsync(dir.get()) != 0) return Status::Failed(".", errno);
  return Status::Ok();
}

Status FolderLock::Acquire() {
  fd_.reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.valid()) return Status::Failed(".", errno);
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Status::Failed(".", errno);
  }
  return Status::Ok();
}

FileWriter::FileWriter(int fd, const char* name)
    : fd_(fd), name_(name), buf_(new char[kBlockSize]) {}

Status FileWriter::Append(std::string_view data) {
  if (!status_.ok()) return status_;
  // Data of half a block or more goes out in a write of its own, straight
  // from where it is: copying it into the buffer first would save few
  // write(2) calls and cost a copy of every byte.
  bool large = data.size() >= kBlockSize / 2;
  if (large || used_ + data.size() > kBlockSize) {
    status_ = Flush();
    if (!status_.ok()) return status_;
  }
  if (large) {
    status_ = WriteAll(fd_, name_, data);
    return status_;
  }
  std::memcpy(buf_.get() + used_, data.data(), data.size());
  used_ += data.size();
  return status_;
}

Status FileWriter::Flush() {
  if (!status_.ok() || used_ == 0) return status_;
  status_ = WriteAll(fd_, name_, std::string_view(buf_.get(), used_));
  used_ = 0;
  return status_;
}

namespace {

// Opens the ledger for appending; `created` tells whether this call made it.
Status OpenForAppend(const char* path, ScopedFd* fd, bool* created) {
  *created = false;
  fd->reset(::open(path, O_RDWR | O_APPEND | O_CLOEXEC));
  if (fd->valid()) return Status::Ok();
  if (errno != ENOENT) return Status::Failed(path, errno);
  fd->reset(::open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd->valid()) return Status::Failed(path, errno);
  *created = true;
  return Status::Ok();
}

// Whether a file of `size` bytes needs a line feed before more lines.
Status EndsOpenLine(int fd, const char* path, off_t size, bool* open_line) {
  *open_line = false;
  if (size == 0) return Status::Ok();
  char last;
  for (;;) {
    ssize_t n = ::pread(fd, &last, 1, size - 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return Status::Failed(path, n < 0 ? errno : EIO);
  }
  *open_line = last != '\n';
  return Status::Ok();
}

// Writes `data` at the end of the open file and makes it durable.
Status WriteAndSync(ScopedFd* fd, const char* path, std::string_view data) {
  Status s = WriteAll(fd->get(), path, data);
  if (s.ok() && ::fsync(fd->get()) != 0) s = Status::Failed(path, errno);
  if (!s.ok()) return s;
  int err = fd->Close();
  return err == 0 ? Status::Ok() : Status::Failed(path, err);
}

// Undoes a failed append, leaving the file as it was found. Errors here are
// not reported: the failure that led here is the one the operator needs.
void CutBack(const char* path, bool created, off_t size) {
  if (created) {
    if (::unlink(path) == 0) SyncFolder();
    return;
  }
  if (::truncate(path, size) != 0) return;
  ScopedFd fd(::open(path, O_WRONLY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

Status DurableAppend(const char* path, std::string_view record) {
  ScopedFd fd;
  bool created;
  Status s = OpenForAppend(path, &fd, &created);
  if (!s.ok()) return s;

  struct stat st;
  if (::fstat(fd.get(), &st) != 0) s = Status::Failed(path, errno);
  bool open_line = false;
  if (s.ok()) s = EndsOpenLine(fd.get(), path, st.st_size, &open_line);
  if (s.ok()) {
    std::string data = open_line ? "\n" : "";
    data += record;
    s = WriteAndSync(&fd, path, data);
    if (!s.ok()) CutBack(path, created, st.st_size);
  } else if (created) {
    ::unlink(path);
  }
  if (!s.ok()) return s;
  if (created) {
    Status folder = SyncFolder();
    if (!folder.ok()) return folder.AfterChange();
  }
  return Status::Ok();
}

}  // namespace ledger
