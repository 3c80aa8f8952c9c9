#include "store/replacement.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "store/first_change.h"
#include "store/format.h"
#include "store/ownership.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

Replacement::~Replacement() {
  if (cleanup_) {
    // Removed before its lock goes, so that a run that waited for its
    // hand-over never finds it and makes its own in its place meanwhile.
    (void)Remove(where_.place(), kScratchFile, scratch_);
    (void)scratch_lock_.Release();
    fd_.Close();
  }
  if (!committed_) ledger_.RemoveIfCreated(where_);
}

Status Replacement::Open(WaitNotice waiting) {
  Status s = LocateToChange(&where_);
  scratch_ = where_.scratch();
  if (s.ok()) s = ledger_.Open(where_, LockedLedger::Use::kRewrite, waiting);
  if (s.ok()) s = CreateScratch();
  if (s.ok()) s = CopyLedgersAccess();
  return s;
}

Status Replacement::CreateScratch() {
  Status s = Remove(where_.place(), kScratchFile, scratch_, true);
  if (!s.ok()) return s;
  // Only the owner may open the new ledger until it has the old one's
  // permissions: a file once opened stays readable through its descriptor.
  os::SignalsHeld held;
  s = HoldSignals(&held);
  if (s.ok()) {
    s = Status::Of(os::CreateNew(where_.place(), kScratchFile,
                                 os::OpenFor::kWriting, 0600, &fd_),
                   scratch_);
  }
  if (!s.ok()) return s;
  // Engaged even when it cannot be armed: the destructor then removes the
  // scratch file that was made.
  cleanup_.emplace();
  s = ArmSignalGuard(cleanup_->Arm(where_.place(), kScratchFile));
  if (s.ok()) writer_.emplace(fd_.get(), scratch_.c_str());
  return s;
}

// Gives the scratch file the ledger's owner, group, access list, user
// attributes and permissions, so that a rewrite neither hands the ledger to
// whoever ran it nor makes a ledger that only its owner may read readable
// by all. A ledger made for the lock has what a new file gets.
Status Replacement::CopyLedgersAccess() {
  return CopyWhoMayUse(fd_.get(), scratch_, ledger_.fd(), kLedgerFile,
                       ledger_.info());
}

// A refusal leaves the copy to do the work, as on any file system that
// shares no blocks; any other failure is told.
Status Replacement::CloneFront(uint64_t length, bool* refused) {
  int err = os::CloneFront(ledger_.fd(), fd_.get(), length);
  *refused = err != 0 && os::IsCloneRefused(err);
  return Status::Of(*refused ? 0 : err, scratch_);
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
    s = Status::Of(os::Truncate(fd_.get(), 0), scratch_);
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
  if (s.ok()) s = Status::Of(os::SetPosition(fd_.get(), length), scratch_);
  if (!s.ok()) return s;
  front->length = length;
  writer_.emplace(fd_.get(), scratch_.c_str(), length);
  return Status::Ok();
}

Status Replacement::WriteOut() {
  Status s = writer_->Flush();
  if (s.ok()) s = Status::Of(os::Sync(fd_.get()), scratch_);
  // A file system may tell of a failed write only at the close. Where the
  // scratch file's lock is handed over (see HandOverLock), it stays open
  // until it is the ledger.
  if (s.ok() && os::kReplacesOpenFiles) s = Status::Of(fd_.Close(), scratch_);
  return s;
}

// Windows replaces no file that any run holds open, and runs that wait
// for the lock hold the ledger open. So the new ledger is locked before
// the old one is let go: waiting runs then find this hand-over, let go of
// the old ledger and wait on the new one, which this run holds until it
// has its name. Elsewhere the ledger stays open, and locked, until the
// rename is durable. Here the old ledger is closed.
Status Replacement::HandOverLock() {
  // A run asking whether a hand-over is under way holds the scratch
  // file's lock for a moment (Windows has no question that leaves it
  // alone): try again, for 2 seconds in all.
  constexpr int kLockTries = 40;
  constexpr auto kBetweenLockTries = std::chrono::milliseconds(50);
  int err = EWOULDBLOCK;
  for (int tries = 0; tries < kLockTries && err == EWOULDBLOCK; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(kBetweenLockTries);
    err = scratch_lock_.Take(fd_.get(), false);
  }
  if (err != 0) return Status::Of(err, scratch_);
  ledger_.Close();
  return Status::Ok();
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

Status Replacement::Commit() {
  Status s = WriteOut();
  if (s.ok()) s = CheckStillTheLedger();
  if (s.ok()) s = CheckUnchanged();
  if (s.ok() && !os::kReplacesOpenFiles) s = HandOverLock();
  if (s.ok()) ledger_.Keep();
  if (s.ok()) {
    s = Status::Of(os::Rename(where_.place(), kScratchFile, where_.name()),
                   kLedgerFile);
  }
  if (!s.ok()) return s;
  committed_ = true;
  cleanup_.reset();
  // The new ledger's lock goes with it. Its data was synced before the
  // rename: a close has nothing left to report.
  (void)scratch_lock_.Release();
  (void)fd_.Close();
  Status folder = SyncFolder(where_.place(), where_.folder());
  return folder.ok() ? folder : folder.DoneButNotDurable();
}

}  // namespace store
