#include "store/locked_ledger.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/format.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

namespace {

// Quick tries before the operator is told of a wait: a run that holds the
// lock mostly lets go within a second.
constexpr int kQuickTries = 20;
constexpr auto kBetweenTries = std::chrono::milliseconds(50);
// Times a ledger may turn out replaced once locked before the command
// gives up: each is a whole change by another run, or a name that leads
// elsewhere each time it is looked at.
constexpr int kMostRounds = 100;

os::OpenFor ModeFor(LockedLedger::Use use) {
  return use == LockedLedger::Use::kAppend ? os::OpenFor::kReadingAndAppending
                                           : os::OpenFor::kReadingAndWriting;
}

// Removes the ledger made as `id`, open as `fd`, if its name still leads
// to it and it is still empty. Only under its lock: a run that opened the
// new ledger meanwhile may be about to add to it, and holds the lock to do
// so. Errors are not reported: this tidies up after a failure, which is
// the one the operator needs.
void RemoveIfMadeAndEmpty(const LedgerPath& where, int fd, const FileId& id) {
  FileInfo now;
  FileInfo named;
  bool exists;
  if (os::Inspect(fd, &now) == 0 && now.size == 0 &&
      InspectEntry(where.place(), where.name(), kLedgerFile, &named, &exists)
          .ok() &&
      exists && named.id == id &&
      Remove(where.place(), where.name(), kLedgerFile).ok()) {
    (void)SyncFolder(where.place(), where.folder());
  }
}

}  // namespace

Status LockedLedger::Open(const LedgerPath& where, Use use,
                          WaitNotice waiting) {
  bool told = false;
  // Where a rename cannot replace a file that is open, the lock is the
  // folder's and is taken first: a run that waits must not hold the ledger
  // open, or the run that holds the lock could never replace it.
  const bool lock_first = !os::kReplacesOpenFiles;
  if (lock_first) {
    Status s = Lock(where, waiting, &told);
    if (!s.ok()) return s;
  }
  for (int round = 1;; ++round) {
    Status s = OpenOrCreate(where, use);
    if (s.ok() && !lock_first) s = Lock(where, waiting, &told);
    bool same = false;
    if (s.ok()) s = CheckStillTheLedger(where, &same);
    if (s.ok() && same && created_ && !made_guard_) {
      s = GuardMadeLedger(where);
    }
    if (!s.ok()) {
      RemoveIfCreated(where);
      return s;
    }
    if (same) return s;
    // Closing the file gives its lock back in any case.
    if (!lock_first) {
      (void)lock_.Release();
      locked_ = false;
    }
    fd_.Close();
    if (round == kMostRounds) {
      return Status::Refused(kLedgerFile,
                             "was changed by another program meanwhile");
    }
  }
}

// A missing ledger is made here; should another run make it first, theirs
// is opened.
Status LockedLedger::OpenOrCreate(const LedgerPath& where, Use use) {
  made_guard_.reset();
  created_ = false;
  for (;;) {
    Status s;
    if (use == Use::kRewrite) {
      s = OpenLedger(where, Access::kRewrite, &fd_, &info_);
    } else {
      s = OpenRegular(where.place(), where.name(), kLedgerFile, ModeFor(use),
                      &fd_, &info_);
      if (s.ok() && fd_.valid()) s = MayWrite(where, info_);
    }
    if (!s.ok() || fd_.valid()) return s;
    bool raced;
    s = Create(where, use, &raced);
    if (!raced) return s;
  }
}

// Until a signal would remove the new ledger, it waits: the ledger is
// never left made but unguarded. `raced` is set when another run made it
// first.
Status LockedLedger::Create(const LedgerPath& where, Use use, bool* raced) {
  *raced = false;
  os::SignalsHeld held;
  Status s = HoldSignals(&held);
  if (!s.ok()) return s;
  int err =
      os::CreateNew(where.place(), where.name(), ModeFor(use), 0666, &fd_);
  *raced = err == EEXIST;
  if (err != 0) return Status::Of(*raced ? 0 : err, kLedgerFile);
  s = Status::Of(os::Inspect(fd_.get(), &info_), kLedgerFile);
  if (!s.ok()) {
    // Just made, and not yet known but by its name: it is this run's.
    (void)Remove(where.place(), where.name(), kLedgerFile);
    return s;
  }
  created_ = true;
  return GuardMadeLedger(where);
}

Status LockedLedger::GuardMadeLedger(const LedgerPath& where) {
  made_guard_.emplace();
  return ArmSignalGuard(
      made_guard_->ArmWhileEmpty(where.place(), where.name(), info_.id));
}

Status LockedLedger::Lock(const LedgerPath& where, WaitNotice waiting,
                          bool* told) {
  int err = EWOULDBLOCK;
  for (int tries = 0; tries < kQuickTries && err == EWOULDBLOCK; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(kBetweenTries);
    err = lock_.Take(where.place(), fd_.get(), false);
    // Another run holds the ledger this run made: it is that run's too,
    // and a signal must no longer remove what that run adds to it. Once
    // locked, the guard is armed again.
    if (err == EWOULDBLOCK) made_guard_.reset();
  }
  if (err == EWOULDBLOCK) {
    if (!*told && waiting != nullptr) waiting();
    *told = true;
    err = lock_.Take(where.place(), fd_.get(), true);
  }
  locked_ = err == 0;
  return Status::Of(err, kLedgerFile);
}

// The file as it is now that it is locked: the size and time the rewrite
// later checks for changes by programs that take no lock. On NFS a file
// that another machine replaced answers ESTALE: it is not the ledger.
Status LockedLedger::CheckStillTheLedger(const LedgerPath& where, bool* same) {
  *same = false;
  int err = os::Inspect(fd_.get(), &info_);
  if (os::IsStale(err)) return Status::Ok();
  if (err != 0) return Status::Failed(kLedgerFile, err);
  FileInfo named;
  bool exists;
  Status s =
      InspectEntry(where.place(), where.name(), kLedgerFile, &named, &exists);
  *same = s.ok() && exists && named.id == info_.id;
  return s;
}

void LockedLedger::RemoveIfCreated(const LedgerPath& where) {
  if (!created_ || !fd_.valid()) return;
  if (!locked_) {
    if (lock_.Take(where.place(), fd_.get(), false) != 0) return;
    locked_ = true;
  }
  RemoveIfMadeAndEmpty(where, fd_.get(), info_.id);
}

Status CheckLockable(const LedgerPath& where, int fd) {
  ScopedFd made;
  if (fd < 0) {
    int err = os::CreateNew(where.place(), where.name(),
                            os::OpenFor::kReadingAndWriting, 0666, &made);
    // Another run has made it meanwhile: the rewrite will lock that one.
    if (err == EEXIST) return Status::Ok();
    if (err != 0) return Status::Failed(kLedgerFile, err);
    fd = made.get();
  }
  os::LedgerLock lock;
  int err = lock.Take(where.place(), fd, false);
  FileInfo info;
  if (err == 0 && made.valid() && os::Inspect(fd, &info) == 0) {
    RemoveIfMadeAndEmpty(where, fd, info.id);
  }
  if (err == 0) err = lock.Release();
  // Where another run holds the lock, an empty ledger made here stays: it
  // is that run's now, and reads as no ledger.
  return Status::Of(err == EWOULDBLOCK ? 0 : err, kLedgerFile);
}

}  // namespace store
