#include "store/durable_append.h"

#include <algorithm>
#include <string>

#include "os/signals.h"
#include "store/file_io.h"
#include "store/format.h"
#include "store/locked_ledger.h"
#include "store/signal_guard.h"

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

// Writes `data` at the end of the open file and makes it durable.
Status WriteAndSync(int fd, std::string_view data,
                    os::WriteProgress* progress) {
  Status s = Status::Of(os::Write(fd, data, progress), kLedgerFile);
  if (s.ok()) s = Status::Of(os::Sync(fd), kLedgerFile);
  return s;
}

constexpr const char* kWrittenAfter =
    "another program wrote after the record, which was left as it was";

// Undoes an append that failed with `failure`, leaving the file as it was
// found. It works on the descriptor the record went to, so that nothing
// another program put at the ledger's path meanwhile is touched, and only
// while the file is exactly `written` bytes longer than it was, so that
// nothing another program wrote there is cut; then the add is left as it
// is, and may have been made; so it is when the file cannot be cut. Other
// errors of the undoing itself are not reported: the failure that led
// here is the one the operator needs.
Status CutBack(LockedLedger& ledger, const LedgerPath& where, uint64_t written,
               const Status& failure) {
  const uint64_t old_size = ledger.info().size;
  FileInfo grown;
  // Bytes were written, and cannot be checked, let alone cut.
  if (os::Inspect(ledger.fd(), &grown) != 0) {
    return written > 0 ? failure.PerhapsDone() : failure;
  }
  if (grown.size != old_size + written) {
    if (written == 0) return failure;
    return Status::Refused(kLedgerFile, kWrittenAfter).PerhapsDone();
  }
  if (written > 0) {
    // An append-only ledger cannot be cut: the record stays.
    if (os::Truncate(ledger.fd(), old_size) != 0) {
      return failure.PerhapsDone();
    }
    (void)os::Sync(ledger.fd());
  }
  ledger.RemoveIfCreated(where);
  return failure;
}

}  // namespace

Status DurableAppend(const LedgerPath& where, std::string_view record,
                     WaitNotice waiting) {
  // Room for the most this add writes (the record, after the line feeds
  // that end an open last line and give it the empty line it lacks), taken
  // before any file is touched: memory that runs out leaves nothing to undo.
  std::string data;
  data.reserve(record.size() + 2);
  LockedLedger ledger;
  LockWait wait(waiting);
  Status s = ledger.Open(where, LockedLedger::Use::kAppend, wait);
  if (!s.ok()) return s;
  const int fd = ledger.fd();
  const uint64_t old_size = ledger.info().size;
  os::WriteProgress progress;
  // Declared after `ledger` and `progress`, so that it is disarmed first.
  os::UndoAppendOnSignal undo;
  {
    os::SignalsHeld held;
    s = HoldSignals(&held);
    if (s.ok()) {
      s = ArmSignalGuard(undo.Arm(fd, old_size, &progress));
    }
    if (!s.ok()) return CutBack(ledger, where, 0, s);
  }

  LedgerEnd end;
  s = ReadEnd(fd, old_size, &end);
  if (s.ok()) {
    data = end.BeforeRecord();
    data += record;
    s = WriteAndSync(fd, data, &progress);
  }
  if (!s.ok()) return CutBack(ledger, where, progress.done, s);
  // Once fsync has succeeded the record is on the disk: neither a signal
  // nor closing the file takes it back.
  undo.Done();
  ledger.Keep();
  ledger.Close();
  if (ledger.created()) {
    Status folder = SyncFolder(where.place(), where.folder());
    if (!folder.ok()) return folder.DoneButNotDurable();
  }
  return Status::Ok();
}

}  // namespace store
