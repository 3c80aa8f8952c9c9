#include "store/ledger_change.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "os/signals.h"
#include "store/first_change.h"
#include "store/format.h"
#include "store/ownership.h"
#include "store/signal_guard.h"
#include "store/write_policy.h"

namespace store {

namespace {

// Notes the last bytes of a file of `size` bytes in `end`.
Status ReadEnd(int fd, uint64_t size, LedgerEnd* end) {
  for (uint64_t at = size - std::min<uint64_t>(size, LedgerEnd::kBytes);
       at < size; ++at) {
    char byte;
    Status s = Status::Of(os::ReadByteAt(fd, at, &byte), kLedgerFile);
    if (!s.ok()) return s;
    end->Note(std::string_view(&byte, 1));
  }
  return Status::Ok();
}

constexpr const char* kWrittenAfter =
    "another program wrote after the record, which was left as it was";

}  // namespace

LedgerChange::~LedgerChange() {
  if (!finished_) (void)Fail(Status::Ok());
}

// Undoes the list, and says what became of the change that failed with
// `failure`.
Status LedgerChange::Fail(const Status& failure) {
  ledger_.BeforeUndo();
  os::Undone undone = os::Undone::kAll;
  {
    os::SignalsHeld held;
    (void)held.Hold();
    undone = undo_.UndoAll();
  }
  finished_ = true;
  switch (undone) {
    case os::Undone::kAll:
      return failure;
    case os::Undone::kAppendStays:
      return failure.PerhapsDone();
    case os::Undone::kOtherWroteAfter:
      return Status::Refused(kLedgerFile, kWrittenAfter).PerhapsDone();
  }
  return failure;
}

Status LedgerChange::BeginAppend(WaitNotice* waiting) {
  LockWait wait(waiting);
  Status s = LocateToChange(&where_);
  if (s.ok()) s = ledger_.Open(where_, LockedLedger::Use::kAppend, wait, undo_);
  return s.ok() ? s : Fail(s);
}

Status LedgerChange::Append(std::string_view record) {
  // Room for the most this add writes (the record, after the line feeds
  // that end an open last line and give it the empty line it lacks).
  std::string data;
  data.reserve(record.size() + 2);
  const int fd = ledger_.fd();
  const uint64_t old_size = ledger_.info().size;
  Status s;
  {
    os::SignalsHeld held;
    s = HoldSignals(&held);
    if (s.ok()) s = ArmSignalGuard(undo_.NoteAppend(fd, old_size, &appended_));
  }
  LedgerEnd end;
  if (s.ok()) s = ReadEnd(fd, old_size, &end);
  if (s.ok()) {
    data = end.BeforeRecord();
    data += record;
    s = Status::Of(os::Write(fd, data, &appended_), kLedgerFile);
  }
  if (s.ok()) s = Status::Of(os::Sync(fd), kLedgerFile);
  if (!s.ok()) return Fail(s);
  // Once fsync has succeeded the record is on the disk: neither a signal
  // nor closing the file takes it back.
  {
    os::SignalsHeld held;
    (void)held.Hold();
    undo_.ForgetAppend();
    ledger_.Keep();
  }
  finished_ = true;
  ledger_.Close();
  if (ledger_.created()) {
    Status folder = SyncFolder(where_.place(), where_.folder());
    if (!folder.ok()) return folder.DoneButNotDurable();
  }
  return Status::Ok();
}

Status LedgerChange::BeginRewrite(WaitNotice* waiting) {
  LockWait wait(waiting);
  Status s = LocateToChange(&where_);
  if (s.ok()) {
    s = ledger_.Open(where_, LockedLedger::Use::kRewrite, wait, undo_);
  }
  if (s.ok()) s = scratch_.Make(where_, ledger_.info().id, wait, undo_);
  if (s.ok()) writer_.emplace(scratch_.fd(), scratch_.shown().c_str());
  // The scratch file gets the ledger's owner, group, access list, user
  // attributes and permissions, so that a rewrite neither hands the ledger
  // to whoever ran it nor makes a ledger that only its owner may read
  // readable by all. A ledger made for the lock has what a new file gets.
  if (s.ok()) {
    s = CopyWhoMayUse(scratch_.fd(), scratch_.shown(), ledger_.fd(),
                      kLedgerFile, ledger_.info());
  }
  return s.ok() ? s : Fail(s);
}

// A refusal leaves the copy to do the work, as on any file system that
// shares no blocks; any other failure is told.
Status LedgerChange::CloneFront(uint64_t length, bool* refused) {
  int err = os::CloneFront(ledger_.fd(), scratch_.fd(), length);
  *refused = err != 0 && os::IsCloneRefused(err);
  return Status::Of(*refused ? 0 : err, scratch_.shown());
}

// The front is cut short of the ledger's last byte: the copy then always
// reads the ledger's end, and gives an unended last line its line feed.
// The first block is cloned before the ledger is searched, so that a file
// system that shares no blocks costs no search.
Status LedgerChange::CloneUnchangedFront(const std::string& key,
                                         std::optional<uint64_t> known_change,
                                         ClonedFront* front) {
  *front = ClonedFront();
  const uint64_t block = ledger_.info().block_size;
  const uint64_t size = ledger_.info().size;
  if (block == 0 || ledger_.fd() < 0 || size <= block) return Status::Ok();
  bool refused;
  Status s = CloneFront(block, &refused);
  if (!s.ok() || refused) return s;
  uint64_t change = known_change.value_or(0);
  if (!known_change) s = FindFirstChange(ledger_.fd(), key, &change);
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
Status LedgerChange::GoOnAfter(uint64_t length, ClonedFront* front) {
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
Status LedgerChange::WriteOut() {
  Status s = writer_->Flush();
  if (s.ok()) s = Status::Of(os::Sync(scratch_.fd()), scratch_.shown());
  return s;
}

// Another program (runs of this one wait for the lock) may have put
// something else at the ledger's path meanwhile; it is not replaced.
Status LedgerChange::CheckStillTheLedger() const {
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
Status LedgerChange::CheckUnchanged() const {
  FileInfo now;
  Status s = Status::Of(os::Inspect(ledger_.fd(), &now), kLedgerFile);
  const FileInfo& locked = ledger_.info();
  if (s.ok() && !SameContents(now, locked)) {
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
Status LedgerChange::Commit() {
  Status s = WriteOut();
  if (s.ok()) s = CheckStillTheLedger();
  if (s.ok()) s = CheckUnchanged();
  if (s.ok() && !os::kReplacesOpenFiles) {
    // A ledger made for the lock stays from here on: once let go, another
    // run may lock it.
    os::SignalsHeld held;
    (void)held.Hold();
    ledger_.Keep();
    ledger_.Close();
  }
  if (s.ok()) s = scratch_.RenameOver(where_.name());
  if (!s.ok()) return Fail(s);
  // Renamed over, a ledger made for the lock is no longer at its name: the
  // undo list, which removes it only while its name leads to it, would
  // leave it anyway.
  {
    os::SignalsHeld held;
    (void)held.Hold();
    ledger_.Keep();
  }
  finished_ = true;
  scratch_.Release();
  Status folder = SyncFolder(where_.place(), where_.folder());
  return folder.ok() ? folder : folder.DoneButNotDurable();
}

}  // namespace store
