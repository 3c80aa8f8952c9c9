#include "store/scratch_file.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/format.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

namespace {

// A temp.txt that this user may not even open may be another user's,
// made a moment ago and not yet given the ledger's permissions: it is
// looked at again for this long before it is taken for a leftover.
constexpr auto kUnreadableTime = std::chrono::seconds(3);
constexpr auto kBetweenLooks = std::chrono::milliseconds(50);
// Times temp.txt may be found again, not held by any run, before the
// rewrite gives up: some program that takes no lock keeps making it.
constexpr int kMostLeftovers = 100;

// Whether the open file `fd` is the one `name` of `folder` leads to now.
Status IsNamedBy(const os::Place& folder, const std::string& shown, int fd,
                 FileInfo* info, bool* same) {
  *same = false;
  Status s = Status::Of(os::Inspect(fd, info), shown);
  FileInfo named;
  bool exists = false;
  if (s.ok()) s = InspectEntry(folder, kScratchFile, shown, &named, &exists);
  *same = s.ok() && exists && named.id == info->id;
  return s;
}

}  // namespace

Status ScratchFile::Make(const LedgerPath& where, const FileId& ledger,
                         LockWait& wait, os::UndoList& undo) {
  where_ = &where;
  ledger_ = ledger;
  undo_ = &undo;
  shown_ = where.scratch();
  for (int removed = 0;;) {
    bool made = false;
    Status s = TryCreate(&made);
    if (!s.ok() || made) return s;
    if (removed == kMostLeftovers) {
      return Status::Refused(shown_, "is made again each time it is removed");
    }
    s = ClearLeftover(wait, &removed);
    if (!s.ok()) return s;
  }
}

// `made` is set once the file is this run's, locked and guarded; it stays
// false where a temp.txt is in the way, or another run removed the one
// made here before it was locked.
Status ScratchFile::TryCreate(bool* made) {
  {
    os::SignalsHeld held;
    Status s = HoldSignals(&held);
    if (!s.ok()) return s;
    int err = os::CreateNew(where_->place(), kScratchFile,
                            os::OpenFor::kWriting, 0600, &fd_);
    if (err == EEXIST) return Status::Ok();
    if (err != 0) return Status::Failed(shown_, err);
    err = lock_.Take(fd_.get(), false);
    if (err == 0) return Claim(made);
    if (err != EWOULDBLOCK) {
      // No lock can keep it this run's: it goes at once.
      (void)Remove(where_->place(), kScratchFile, shown_);
      Release();
      return Status::Failed(shown_, err);
    }
  }
  // Another run took it for a leftover in the moment before it was locked
  // (or, on Windows, asked about its lock): once that run lets go, the
  // name shows whose it is.
  int err = lock_.Take(fd_.get(), true);
  if (err != 0) {
    Release();
    return Status::Failed(shown_, err);
  }
  os::SignalsHeld held;
  Status s = HoldSignals(&held);
  return s.ok() ? Claim(made) : s;
}

// Under the lock, with signals held: the file is this run's if temp.txt
// still leads to it.
Status ScratchFile::Claim(bool* made) {
  FileInfo info;
  bool same = false;
  Status s = IsNamedBy(where_->place(), shown_, fd_.get(), &info, &same);
  if (s.ok() && !same) {
    Release();
    return s;
  }
  // A look that failed leaves the file noted as this run's, as it all but
  // surely is (it was just made), so that a failure leaves no temp.txt: it
  // goes while the name leads to it, or, where even its own look failed,
  // by its name.
  Status noted = ArmSignalGuard(
      undo_->NoteScratch(where_->place(), kScratchFile, info.id));
  if (!noted.ok()) {
    // Not in the list: it goes here, under its lock.
    (void)Remove(where_->place(), kScratchFile, shown_);
    return noted;
  }
  *made = s.ok();
  return s;
}

// A temp.txt is in the way: waited for while a run holds it, removed once
// none does (counted in `removed`). Then the caller makes its own.
Status ScratchFile::ClearLeftover(LockWait& wait, int* removed) {
  const auto unreadable_until =
      std::chrono::steady_clock::now() + kUnreadableTime;
  for (;;) {
    FileInfo found;
    bool exists = false;
    Status s =
        InspectEntry(where_->place(), kScratchFile, shown_, &found, &exists);
    if (!s.ok() || !exists) return s;
    // A link, a pipe, a folder: no run's scratch file, none locks it. The
    // ledger under a second name is locked already, by this run.
    if (!found.regular || found.id == ledger_) {
      return ClearUnlocked(found, -1, wait, removed);
    }
    ScopedFd fd;
    int err = os::OpenExisting(where_->place(), kScratchFile,
                               os::OpenFor::kReadingAndWriting, &fd);
    if (err == EACCES) {
      err = os::OpenExisting(where_->place(), kScratchFile,
                             os::OpenFor::kReading, &fd);
    }
    // Gone, or made a link, since it was looked at: looked at again.
    if (err == ENOENT || err == ELOOP) continue;
    if (err == EACCES && std::chrono::steady_clock::now() < unreadable_until) {
      std::this_thread::sleep_for(kBetweenLooks);
      continue;
    }
    if (err == EACCES) return ClearUnlocked(found, -1, wait, removed);
    if (err != 0) return Status::Failed(shown_, err);
    os::LedgerLock lock;
    err = wait.Take(lock, fd.get());
    if (err == EBADF) return ClearUnlocked(found, fd.get(), wait, removed);
    if (err != 0) return Status::Failed(shown_, err);
    bool same = false;
    s = IsNamedBy(where_->place(), shown_, fd.get(), &found, &same);
    if (!s.ok() || !same) return s;
    return RemoveLeftover(found, removed);
  }
}

Status ScratchFile::RemoveLeftover(const FileInfo& found, int* removed) {
  if (!MayRemove(*where_, found)) return RefuseForeignScratch(*where_, found);
  ++*removed;
  return Remove(where_->place(), kScratchFile, shown_, true);
}

// A temp.txt that cannot be locked here: one open as `fd` that this user
// may only read, once no run holds it; or one that no run makes, or that
// cannot be opened at all (`fd` is -1). It is removed by its name, where
// this user may.
Status ScratchFile::ClearUnlocked(const FileInfo& found, int fd, LockWait& wait,
                                  int* removed) {
  if (found.folder) {
    return Status::Refused(shown_, "is a folder, which is left as it is");
  }
  if (fd >= 0) {
    Status s = Status::Of(wait.WaitWhileHeld(fd), shown_);
    bool same = false;
    FileInfo now;
    if (s.ok()) s = IsNamedBy(where_->place(), shown_, fd, &now, &same);
    if (!s.ok() || !same) return s;
  }
  return RemoveLeftover(found, removed);
}

// Where the system's rules hold, temp.txt leads to this file: only runs
// that hold a scratch file's lock remove or rename one. This catches a
// program that takes no lock.
Status ScratchFile::CheckStillOurs() const {
  FileInfo info;
  bool same = false;
  Status s = IsNamedBy(where_->place(), shown_, fd_.get(), &info, &same);
  if (s.ok() && !same) {
    s = Status::Refused(shown_, "was removed by another program meanwhile");
  }
  return s;
}

Status ScratchFile::RenameOver(const std::string& name) {
  os::SignalsHeld held;
  Status s = HoldSignals(&held);
  if (s.ok()) s = CheckStillOurs();
  if (s.ok()) {
    s = Status::Of(os::Rename(where_->place(), kScratchFile, name),
                   kLedgerFile);
  }
  if (!s.ok()) return s;
  undo_->ForgetScratch();
  return s;
}

void ScratchFile::Release() {
  if (!os::kCloseUnlocksAtOnce) (void)lock_.Release();
  lock_.Forget();
  (void)fd_.Close();
}

bool IsScratchInUse(const LedgerPath& where) {
  ScopedFd fd;
  bool held = false;
  return os::OpenExisting(where.place(), kScratchFile, os::OpenFor::kReading,
                          &fd) == 0 &&
         os::IsLockHeld(fd.get(), &held) == 0 && held;
}

}  // namespace store
