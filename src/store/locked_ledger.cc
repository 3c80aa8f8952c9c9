#include "store/locked_ledger.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/format.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

namespace {

using Clock = std::chrono::steady_clock;

// Between looks at a hand-over, which takes moments: a run that waits
// uses next to no processor time.
constexpr auto kBetweenLooks = std::chrono::milliseconds(50);
// Longer than any hand-over takes: its rename is tried for 2 seconds.
constexpr auto kHandOverTime = std::chrono::seconds(3);
// Times in a row a ledger may turn out replaced once locked, each time the
// same file as before, before the command gives up: the name leads
// elsewhere each time it is looked at. A round that finds another ledger,
// or the same one grown or shrunk, saw another run's change go through,
// and is not counted: a busy shop keeps a run waiting, never refused.
constexpr int kMostRounds = 100;

// Whether the ledger locked in this round is not the previous round's.
bool MadeProgress(const FileInfo& before, const FileInfo& now) {
  return before.id != now.id || before.size != now.size;
}

os::OpenFor ModeFor(LockedLedger::Use use) {
  return use == LockedLedger::Use::kAppend ? os::OpenFor::kReadingAndAppending
                                           : os::OpenFor::kReadingAndWriting;
}

// The outcome `err` of a look at a scratch file that another run is
// handing over. Once that run has renamed it, Wine may fail a look at it
// from another machine: a look that failed where the name is gone is no
// failure, the hand-over is over.
Status LookedAtScratch(const LedgerPath& where, int err) {
  if (err == 0) return Status::Ok();
  FileInfo named;
  bool exists = true;
  Status s = InspectEntry(where.place(), kScratchFile, where.scratch(), &named,
                          &exists);
  return s.ok() && !exists ? s : Status::Of(err, where.scratch());
}

// Waits, without holding the old ledger open, until the run handing it
// over gives back its scratch file's lock: it has then renamed the file,
// or failed and removed it, or ended mid-way and left it, unlocked, for
// the next change to replace.
Status WaitForHandOver(const LedgerPath& where, int scratch, LockWait& wait) {
  return LookedAtScratch(where, wait.WaitWhileHeld(scratch));
}

}  // namespace

Status LockedLedger::Open(const LedgerPath& where, Use use, LockWait& wait,
                          os::UndoList& undo) {
  undo_ = &undo;
  FileInfo before;
  for (int round = 1;;) {
    Status s = OpenOrCreate(where, use);
    if (s.ok()) s = Lock(wait);
    // A hand-over is looked for first: once it is over, the ledger's name
    // leads to the new ledger. A look that failed counts only where the
    // ledger is still the one locked: under Wine a look at a temp.txt
    // that another run renames meanwhile can fail, and that run has then
    // replaced the ledger, which is looked at anew.
    ScopedFd handing_over;
    Status look;
    if (s.ok()) look = FindHandOver(where, &handing_over);
    bool same = false;
    if (s.ok() && !handing_over.valid()) s = CheckStillTheLedger(where, &same);
    if (s.ok() && same) s = look;
    if (s.ok() && same && created_ && !noted_) {
      os::SignalsHeld held;
      s = HoldSignals(&held);
      if (s.ok()) s = NoteMadeLedger(where);
    }
    if (s.ok() && same) {
      s = MayChangeLocked(
          where, use == Use::kRewrite ? Access::kRewrite : Access::kAppend, fd_,
          info_);
    }
    // A ledger made here that is not the one locked, or where the change
    // cannot go on, goes again (its name may lead elsewhere by now: it is
    // removed only while it leads to it).
    if (!s.ok() || !same) UndoMadeLedger();
    if (!s.ok()) return s;
    if (same) return s;
    Close();
    if (handing_over.valid()) {
      s = WaitForHandOver(where, handing_over.get(), wait);
      if (!s.ok()) return s;
    } else if (MadeProgress(before, info_)) {
      // However busy, a wait that takes long is told.
      wait.TellIfLong();
      round = 1;
    } else if (++round > kMostRounds) {
      return Status::Refused(kLedgerFile,
                             "was changed by another program meanwhile");
    }
    before = info_;
  }
}

// A missing ledger is made here; should another run make it first, theirs
// is opened.
Status LockedLedger::OpenOrCreate(const LedgerPath& where, Use use) {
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

// Until the new ledger is noted in the undo list, signals wait: it is
// never left made but not noted. `raced` is set when another run made it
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
  return NoteMadeLedger(where);
}

// With signals held by the caller.
Status LockedLedger::NoteMadeLedger(const LedgerPath& where) {
  Status s = ArmSignalGuard(
      undo_->NoteMadeFile(where.place(), where.name(), info_.id));
  noted_ = s.ok();
  return s;
}

void LockedLedger::ForgetMadeLedger() {
  if (!noted_) return;
  os::SignalsHeld held;
  (void)held.Hold();
  undo_->ForgetMadeFile();
  noted_ = false;
}

Status LockedLedger::Lock(LockWait& wait) {
  int err = lock_.Take(fd_.get(), false);
  if (err == EWOULDBLOCK) {
    // Another run holds the ledger this run made: it is that run's too,
    // and nothing must undo what that run adds to it. Once locked, it is
    // noted again.
    ForgetMadeLedger();
    err = wait.Take(lock_, fd_.get());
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

// Where a rename cannot replace a file that another run holds open
// (Windows), the run that replaces the ledger first takes the lock of its
// scratch file, which becomes the ledger, and then gives back the old
// ledger's lock, so that runs waiting on it (and so holding it open) get
// it and let go of it. A run that gets the old ledger's lock while such a
// hand-over is under way may not change the ledger: its name is about to
// lead to the new one. `scratch` is left open on the scratch file of such
// a hand-over. What is not a regular file, or is the ledger itself under
// a second name, is no hand-over.
//
// A scratch file that this user may not read, or not even look at, is
// waited for, up to kHandOverTime: it may be another user's hand-over; and
// on Windows one that a failed hand-over removed while other runs still
// held it open keeps its name, which no one may look at, until they let
// go. One that stays is told as what it is.
Status LockedLedger::FindHandOver(const LedgerPath& where, ScopedFd* scratch) {
  const auto until = Clock::now() + kHandOverTime;
  for (;;) {
    FileInfo named;
    int err = os::InspectEntry(where.place(), kScratchFile, &named);
    if (err == ENOENT) return Status::Ok();
    if (err == 0 && (!named.regular || named.id == info_.id)) {
      return Status::Ok();
    }
    if (err == 0) {
      err = os::OpenExisting(where.place(), kScratchFile, os::OpenFor::kReading,
                             scratch);
      if (err == ENOENT) return Status::Ok();
    }
    // Where a rename replaces an open file, a hand-over is only ever a
    // Windows run's on a shared folder, which this user may read: one
    // that cannot be read is another user's scratch file or leftover.
    if (err == EACCES && os::kReplacesOpenFiles) return Status::Ok();
    if (err == EACCES && Clock::now() < until) {
      std::this_thread::sleep_for(kBetweenLooks);
      continue;
    }
    if (err != 0) return Status::Failed(where.scratch(), err);
    bool held = false;
    err = os::IsLockHeld(scratch->get(), &held);
    if (err != 0 || !held) scratch->Close();
    return Status::Of(err, where.scratch());
  }
}

void LockedLedger::Close() {
  if (!os::kCloseUnlocksAtOnce) (void)lock_.Release();
  lock_.Forget();
  locked_ = false;
  fd_.Close();
}

void LockedLedger::BeforeUndo() {
  if (!created_ || !noted_ || !fd_.valid() || locked_) return;
  int err = lock_.Take(fd_.get(), false);
  // Held by another run, the ledger is theirs now. Refused outright, it is
  // no run's: none can lock it to add to it.
  if (err == EWOULDBLOCK) ForgetMadeLedger();
  locked_ = err == 0;
}

// Within Open(), where only the made ledger is in the list.
void LockedLedger::UndoMadeLedger() {
  BeforeUndo();
  os::SignalsHeld held;
  (void)held.Hold();
  if (noted_) (void)undo_->UndoAll();
  noted_ = false;
}

Status CheckLockable(const LedgerPath& where, int fd) {
  ScopedFd made;
  // The ledger made for the question goes again, also on a signal.
  os::UndoList undo;
  if (fd < 0) {
    os::SignalsHeld held;
    Status s = HoldSignals(&held);
    if (!s.ok()) return s;
    int err = os::CreateNew(where.place(), where.name(),
                            os::OpenFor::kReadingAndWriting, 0666, &made);
    // Another run has made it meanwhile: the rewrite will lock that one.
    if (err == EEXIST) return Status::Ok();
    if (err != 0) return Status::Failed(kLedgerFile, err);
    FileInfo info;
    s = Status::Of(os::Inspect(made.get(), &info), kLedgerFile);
    if (s.ok()) {
      s = ArmSignalGuard(
          undo.NoteMadeFile(where.place(), where.name(), info.id));
    }
    if (!s.ok()) {
      // Just made, and known to no other run but by its name: it goes.
      (void)Remove(where.place(), where.name(), kLedgerFile);
      return s;
    }
    fd = made.get();
  }
  os::LedgerLock lock;
  int err = lock.Take(fd, false);
  if (made.valid()) {
    os::SignalsHeld held;
    (void)held.Hold();
    // Where another run holds the lock, an empty ledger made here stays:
    // it is that run's now, and reads as no ledger.
    if (err == EWOULDBLOCK) undo.ForgetMadeFile();
    (void)undo.UndoAll();
  }
  if (err == 0) err = lock.Release();
  return Status::Of(err == EWOULDBLOCK ? 0 : err, kLedgerFile);
}

}  // namespace store
