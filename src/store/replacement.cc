#include "store/replacement.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "store/first_change.h"
#include "store/format.h"
#include "store/ownership.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

Replacement::~Replacement() {
  if (!committed_) ledger_.RemoveIfCreated(where_);
}

Status Replacement::Open(WaitNotice waiting) {
  LockWait wait(waiting);
  Status s = LocateToChange(&where_);
  if (s.ok()) s = ledger_.Open(where_, LockedLedger::Use::kRewrite, wait);
  if (s.ok()) s = scratch_.Make(where_, ledger_.info().id, wait);
  if (s.ok()) writer_.emplace(scratch_.fd(), scratch_.shown().c_str());
  if (s.ok()) s = CopyLedgersAccess();
  return s;
}

// Gives the scratch file the ledger's owner, group, access list, user
// attributes and permissions, so that a rewrite neither hands the ledger to
// whoever ran it nor makes a ledger that only its owner may read readable
// by all. A ledger made for the lock has what a new file gets.
Status Replacement::CopyLedgersAccess() {
  return CopyWhoMayUse(scratch_.fd(), scratch_.shown(), ledger_.fd(),
                       kLedgerFile, ledger_.info());
}

// A refusal leaves the copy to do the work, as on any file system that
// shares no blocks; any other failure is told.
Status Replacement::CloneFront(uint64_t length, bool* refused) {
  int err = os::CloneFront(ledger_.fd(), scratch_.fd(), length);
  *refused = err != 0 && os::IsCloneRefused(err);
  return Status::Of(*refused ? 0 : err, scratch_.shown());
}

// The front is cut short of the ledger's last byte: the copy then always
// reads the ledger's end, and gives an unended last line its line feed.
// The first block is cloned before the ledger is searched, so that a file
// system that shares no blocks costs no search.
Status Replacement::CloneUnchangedFront(const std::string& key,
                                        ClonedFront* front) {
  *front = ClonedFront();
  const uint64_t block = ledger_.info().block_size;
  const uint64_t size = ledger_.info().size;
  if (block == 0 || ledger_.fd() < 0 || size <= block) return Status::Ok();
  bool refused;
  Status s = CloneFront(block, &refused);
  if (!s.ok() || refused) return s;
  uint64_t change;
  s = FindFirstChange(ledger_.fd(), key, &change);
  if (!s.ok()) return s;
  uint64_t length = std::min(change, size - 1) / block * block;
  if (length > block) {
    s = CloneFront(length, &refused);
    if (refused) length = block;
  }
  if (s.ok() && length == 0) {
    s = Status::Of(os::Truncate(scratch_.fd(), 0), scratch_.shown());
  }
  if (s.ok()) s = GoOnAfter(length, front);
  return s;
}

// Sets both files' positions after the front, and notes how it ends.
Status Replacement::GoOnAfter(uint64_t length, ClonedFront* front) {
  const uint64_t from = length - std::min<uint64_t>(length, LedgerEnd::kBytes);
  for (uint64_t at = from; at < length; ++at) {
    char byte;
    Status s = Status::Of(os::ReadByteAt(ledger_.fd(), at, &byte), kLedgerFile);
    if (!s.ok()) return s;
    front->end += byte;
  }
  Status s = Status::Of(os::SetPosition(ledger_.fd(), length), kLedgerFile);
  if (s.ok()) {
    s = Status::Of(os::SetPosition(scratch_.fd(), length), scratch_.shown());
  }
  if (!s.ok()) return s;
  front->length = length;
  writer_.emplace(scratch_.fd(), scratch_.shown().c_str(), length);
  return Status::Ok();
}

// The scratch file stays open, and locked, until it is the ledger: its
// data is synced here, so that its close has nothing left to report.
Status Replacement::WriteOut() {
  Status s = writer_->Flush();
  if (s.ok()) s = Status::Of(os::Sync(scratch_.fd()), scratch_.shown());
  return s;
}

// Another program (runs of this one wait for the lock) may have put
// something else at the ledger's path meanwhile; it is not replaced.
Status Replacement::CheckStillTheLedger() const {
  FileInfo now;
  bool exists;
  Status s =
      InspectEntry(where_.place(), where_.name(), kLedgerFile, &now, &exists);
  if (!s.ok()) return s;
  if (exists && now.id == ledger_.info().id) return Status::Ok();
  return Status::Refused(kLedgerFile,
                         "was replaced by another program meanwhile");
}

// Or written to in place, by a program that takes no lock: what it wrote
// would go with the old file. This narrows the window without closing it:
// a write after this check, or one that keeps the size within the clock's
// granularity, is not seen.
Status Replacement::CheckUnchanged() const {
  FileInfo now;
  Status s = Status::Of(os::Inspect(ledger_.fd(), &now), kLedgerFile);
  const FileInfo& locked = ledger_.info();
  if (s.ok() &&
      (now.size != locked.size || now.modified_ns != locked.modified_ns)) {
    s = Status::Refused(kLedgerFile,
                        "was changed by another program meanwhile");
  }
  return s;
}

// Windows replaces no file that any run holds open, and runs that wait
// for the ledger's lock hold the ledger open: the old ledger is let go
// before the rename. Those runs then find the scratch file locked (see
// LockedLedger), let go of the old ledger and wait for the new one, which
// this run holds until it has the ledger's name. Elsewhere the old ledger
// stays open, and locked, until the rename is durable.
Status Replacement::Commit() {
  Status s = WriteOut();
  if (s.ok()) s = CheckStillTheLedger();
  if (s.ok()) s = CheckUnchanged();
  if (s.ok() && !os::kReplacesOpenFiles) ledger_.Close();
  if (s.ok()) ledger_.Keep();
  if (s.ok()) s = scratch_.RenameOver(where_.name());
  if (!s.ok()) return s;
  committed_ = true;
  scratch_.Release();
  Status folder = SyncFolder(where_.place(), where_.folder());
  return folder.ok() ? folder : folder.DoneButNotDurable();
}

}  // namespace store
