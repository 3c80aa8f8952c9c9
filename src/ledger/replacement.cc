#include "ledger/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ledger/format.h"

namespace ledger {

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
  return Status::Ok();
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
