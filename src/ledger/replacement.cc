#include "ledger/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ledger/format.h"

namespace ledger {

Replacement::~Replacement() {
  if (cleanup_) {
    fd_.Close();
    ::unlink(scratch_.c_str());
  }
}

Status Replacement::Open() {
  Status s = LocateAndLock(&where_, &lock_);
  scratch_ = where_.scratch();
  if (s.ok()) s = OpenLedger(where_, Access::kRewrite, &old_, &old_info_);
  if (s.ok()) s = CreateScratch();
  if (s.ok() && old_.valid()) s = TakeLedgerOwnership();
  return s;
}

Status Replacement::CreateScratch() {
  if (::unlink(scratch_.c_str()) != 0 && errno != ENOENT) {
    return Status::Failed(scratch_, errno);
  }
  // Only the owner may open the new ledger until it has the old one's
  // permissions: a file once opened stays readable through its descriptor.
  mode_t mode = old_.valid() ? 0600 : 0666;
  SignalsHeld held;
  fd_.reset(::open(scratch_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd_.valid()) return Status::Failed(scratch_, errno);
  cleanup_.emplace(scratch_);
  writer_.emplace(fd_.get(), scratch_.c_str());
  return Status::Ok();
}

// Gives the scratch file the ledger's owner, group and permissions, so that
// a rewrite neither hands the ledger to whoever ran it nor makes a ledger
// that only its owner may read readable by all. Only root may give a file
// away; an ordinary user keeps the group where they belong to it.
Status Replacement::TakeLedgerOwnership() {
  if (::fchown(fd_.get(), old_info_.owner, old_info_.group) != 0) {
    if (errno != EPERM) return Status::Failed(scratch_, errno);
    if (::fchown(fd_.get(), static_cast<uid_t>(-1), old_info_.group) != 0 &&
        errno != EPERM) {
      return Status::Failed(scratch_, errno);
    }
  }
  if (::fchmod(fd_.get(), old_info_.mode) != 0) {
    return Status::Failed(scratch_, errno);
  }
  return Status::Ok();
}

Status Replacement::WriteOut() {
  Status s = writer_->Flush();
  if (!s.ok()) return s;
  if (::fsync(fd_.get()) != 0) return Status::Failed(scratch_, errno);
  int err = fd_.Close();
  return err == 0 ? Status::Ok() : Status::Failed(scratch_, err);
}

// Another program (runs of this one wait for the lock) may have put
// something else at the ledger's path meanwhile; it is not replaced.
Status Replacement::CheckStillTheLedger() const {
  FileInfo now;
  bool exists;
  Status s = InspectPath(where_.file(), &now, &exists);
  if (!s.ok()) return s;
  bool same = old_.valid() ? exists && now.id == old_info_.id : !exists;
  if (same) return Status::Ok();
  return Status::Refused(kLedgerFile,
                         "was replaced by another program meanwhile");
}

Status Replacement::Commit() {
  Status s = WriteOut();
  if (s.ok()) s = CheckStillTheLedger();
  if (!s.ok()) return s;
  if (std::rename(scratch_.c_str(), where_.file().c_str()) != 0) {
    return Status::Failed(kLedgerFile, errno);
  }
  cleanup_.reset();
  Status folder = SyncFolder(where_.folder());
  return folder.ok() ? folder : folder.AfterChange();
}

}  // namespace ledger
