#include "ledger/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ledger/format.h"

namespace ledger {

namespace {

// Gives the scratch file the ledger's permissions, so that a ledger only its
// owner may read does not become readable by all through a rewrite.
Status TakeLedgerPermissions(int scratch) {
  struct stat ledger;
  if (::stat(kLedgerFile, &ledger) != 0) {
    return errno == ENOENT ? Status::Ok() : Status::Failed(kLedgerFile, errno);
  }
  if (::fchmod(scratch, ledger.st_mode & 07777) != 0) {
    return Status::Failed(kScratchFile, errno);
  }
  return Status::Ok();
}

}  // namespace

Replacement::~Replacement() {
  if (created_ && !renamed_) {
    fd_.Close();
    ::unlink(kScratchFile);
  }
}

Status Replacement::Open() {
  if (::unlink(kScratchFile) != 0 && errno != ENOENT) {
    return Status::Failed(kScratchFile, errno);
  }
  fd_.reset(::open(kScratchFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd_.valid()) return Status::Failed(kScratchFile, errno);
  created_ = true;
  writer_.emplace(fd_.get(), kScratchFile);
  return TakeLedgerPermissions(fd_.get());
}

Status Replacement::WriteOut() {
  Status s = writer_->Flush();
  if (!s.ok()) return s;
  if (::fsync(fd_.get()) != 0) return Status::Failed(kScratchFile, errno);
  int err = fd_.Close();
  return err == 0 ? Status::Ok() : Status::Failed(kScratchFile, err);
}

Status Replacement::Commit() {
  Status s = WriteOut();
  if (!s.ok()) return s;
  if (std::rename(kScratchFile, kLedgerFile) != 0) {
    return Status::Failed(kLedgerFile, errno);
  }
  renamed_ = true;
  Status folder = SyncFolder();
  return folder.ok() ? folder : folder.AfterChange();
}

}  // namespace ledger
