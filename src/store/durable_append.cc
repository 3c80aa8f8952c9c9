#include "store/durable_append.h"

#include <algorithm>
#include <string>

#include "os/signals.h"
#include "store/file_io.h"
#include "store/format.h"

namespace store {

namespace {

// Opens the ledger for appending; `created` tells whether this call made it.
Status OpenForAppend(const LedgerPath& where, ScopedFd* fd, FileInfo* info,
                     bool* created) {
  *created = false;
  Status s = OpenRegular(where.place(), where.name(), kLedgerFile,
                         os::OpenFor::kReadingAndAppending, fd, info);
  if (s.ok() && fd->valid()) s = where.MayWrite(*info);
  if (!s.ok() || fd->valid()) return s;
  s = CreateNew(where.place(), where.name(), kLedgerFile,
                os::OpenFor::kReadingAndAppending, 0666, fd);
  if (!s.ok()) return s;
  *created = true;
  s = Inspect(fd->get(), kLedgerFile, info);
  if (!s.ok()) (void)Remove(where.place(), where.name(), kLedgerFile);
  return s;
}

// Notes the last bytes of a file of `size` bytes in `end`.
Status ReadEnd(int fd, uint64_t size, LedgerEnd* end) {
  for (uint64_t at = size - std::min<uint64_t>(size, LedgerEnd::kBytes);
       at < size; ++at) {
    char byte;
    Status s = ReadByteAt(fd, kLedgerFile, at, &byte);
    if (!s.ok()) return s;
    end->Note(std::string_view(&byte, 1));
  }
  return Status::Ok();
}

// Writes `data` at the end of the open file and makes it durable.
Status WriteAndSync(int fd, std::string_view data,
                    os::WriteProgress* progress) {
  Status s = WriteAll(fd, kLedgerFile, data, progress);
  if (s.ok()) s = Sync(fd, kLedgerFile);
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
Status CutBack(int fd, const LedgerPath& where, const FileInfo& info,
               uint64_t written, bool created, const Status& failure) {
  FileInfo grown;
  if (!Inspect(fd, kLedgerFile, &grown).ok()) return failure;
  if (grown.size != info.size + written) {
    if (written == 0) return failure;
    return Status::Refused(kLedgerFile, kWrittenAfter).PerhapsChanged();
  }
  if (written > 0) {
    // An append-only ledger cannot be cut: the record stays.
    if (!Truncate(fd, kLedgerFile, info.size).ok()) {
      return failure.PerhapsChanged();
    }
    (void)Sync(fd, kLedgerFile);
  }
  if (!created) return failure;
  FileInfo now;
  bool exists;
  if (InspectEntry(where.place(), where.name(), kLedgerFile, &now, &exists)
          .ok() &&
      exists && now.id == info.id &&
      Remove(where.place(), where.name(), kLedgerFile).ok()) {
    (void)SyncFolder(where.place(), where.folder());
  }
  return failure;
}

}  // namespace

Status DurableAppend(const LedgerPath& where, std::string_view record) {
  // Room for the most this add writes (the record, after the line feeds
  // that end an open last line and give it the empty line it lacks), taken
  // before any file is touched: memory that runs out leaves nothing to undo.
  std::string data;
  data.reserve(record.size() + 2);
  ScopedFd fd;
  FileInfo info;
  bool created;
  os::WriteProgress progress;
  Status s;
  // Declared after `fd` and `progress`, so that it is disarmed first.
  os::UndoAppendOnSignal undo;
  {
    // Until a signal can undo the add, it waits: the new ledger is never
    // left made but unarmed.
    os::SignalsHeld held;
    s = HoldSignals(&held);
    if (s.ok()) s = OpenForAppend(where, &fd, &info, &created);
    if (!s.ok()) return s;
    s = ArmSignalGuard(undo.Arm(fd.get(), info.size, &progress, created,
                                where.place(), where.name()));
    if (!s.ok()) return CutBack(fd.get(), where, info, 0, created, s);
  }

  LedgerEnd end;
  s = ReadEnd(fd.get(), info.size, &end);
  if (s.ok()) {
    data = end.BeforeRecord();
    data += record;
    s = WriteAndSync(fd.get(), data, &progress);
  }
  if (!s.ok()) {
    return CutBack(fd.get(), where, info, progress.done, created, s);
  }
  // Once fsync has succeeded the record is on the disk: neither a signal
  // nor closing the file takes it back.
  undo.Done();
  fd.Close();
  if (created) {
    Status folder = SyncFolder(where.place(), where.folder());
    if (!folder.ok()) return folder.AfterChange();
  }
  return Status::Ok();
}

}  // namespace store
