#include "ledger/durable_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ledger/file_io.h"
#include "ledger/format.h"

namespace ledger {

namespace {

// Opens the ledger for appending; `created` tells whether this call made it.
Status OpenForAppend(const std::string& path, ScopedFd* fd, FileInfo* info,
                     bool* created) {
  *created = false;
  Status s = OpenRegular(path, kLedgerFile, O_RDWR | O_APPEND, fd, info);
  if (!s.ok() || fd->valid()) return s;
  fd->reset(::open(
      path.c_str(),
      O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd->valid()) return Status::Failed(kLedgerFile, errno);
  *created = true;
  info->size = 0;
  return Status::Ok();
}

// Whether a file of `size` bytes needs a line feed before more lines.
Status EndsOpenLine(int fd, uint64_t size, bool* open_line) {
  *open_line = false;
  if (size == 0) return Status::Ok();
  char last;
  for (;;) {
    ssize_t n = ::pread(fd, &last, 1, static_cast<off_t>(size - 1));
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return Status::Failed(kLedgerFile, n < 0 ? errno : EIO);
  }
  *open_line = last != '\n';
  return Status::Ok();
}

// Writes `data` at the end of the open file and makes it durable.
Status WriteAndSync(ScopedFd* fd, std::string_view data) {
  Status s = WriteAll(fd->get(), kLedgerFile, data);
  if (s.ok() && ::fsync(fd->get()) != 0) s = Status::Failed(kLedgerFile, errno);
  if (!s.ok()) return s;
  int err = fd->Close();
  return err == 0 ? Status::Ok() : Status::Failed(kLedgerFile, err);
}

// Undoes a failed append, leaving the file as it was found. Errors here are
// not reported: the failure that led here is the one the operator needs.
void CutBack(const LedgerPath& where, bool created, uint64_t size) {
  const std::string path = where.file();
  if (created) {
    if (::unlink(path.c_str()) == 0) (void)SyncFolder(where.folder());
    return;
  }
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid() && ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0) {
    ::fsync(fd.get());
  }
}

}  // namespace

Status DurableAppend(const LedgerPath& where, std::string_view record) {
  ScopedFd fd;
  FileInfo info;
  bool created;
  Status s = OpenForAppend(where.file(), &fd, &info, &created);
  if (!s.ok()) return s;

  bool open_line = false;
  s = EndsOpenLine(fd.get(), info.size, &open_line);
  if (s.ok()) {
    std::string data = open_line ? "\n" : "";
    data += record;
    s = WriteAndSync(&fd, data);
    if (!s.ok()) CutBack(where, created, info.size);
  } else if (created) {
    ::unlink(where.file().c_str());
  }
  if (!s.ok()) return s;
  if (created) {
    Status folder = SyncFolder(where.folder());
    if (!folder.ok()) return folder.AfterChange();
  }
  return Status::Ok();
}

}  // namespace ledger
