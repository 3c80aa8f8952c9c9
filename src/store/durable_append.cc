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
Status WriteAndSync(int fd, std::string_view data) {
  Status s = WriteAll(fd, kLedgerFile, data);
  if (s.ok()) s = Sync(fd, kLedgerFile);
  return s;
}

// Undoes a failed append, leaving the file as it was found. It works on the
// descriptor the record went to, so that nothing another program put at the
// ledger's path meanwhile is touched, and only while the file is no longer
// than `appending` bytes more, so that nothing another program appended
// after the record is cut. Errors here are not reported: the failure that
// led here is the one the operator needs.
void CutBack(int fd, const LedgerPath& where, const FileInfo& info,
             uint64_t appending, bool created) {
  FileInfo grown;
  if (!Inspect(fd, kLedgerFile, &grown).ok() || grown.size < info.size ||
      grown.size > info.size + appending) {
    return;
  }
  if (Truncate(fd, kLedgerFile, info.size).ok()) (void)Sync(fd, kLedgerFile);
  if (!created) return;
  FileInfo now;
  bool exists;
  if (InspectEntry(where.place(), where.name(), kLedgerFile, &now, &exists)
          .ok() &&
      exists && now.id == info.id &&
      Remove(where.place(), where.name(), kLedgerFile).ok()) {
    (void)SyncFolder(where.place(), where.folder());
  }
}

}  // namespace

Status DurableAppend(const LedgerPath& where, std::string_view record) {
  ScopedFd fd;
  FileInfo info;
  bool created;
  // The most this add writes: the record, after the line feeds that end
  // an open last line and give it the empty line it lacks.
  const uint64_t appending = record.size() + 2;
  Status s;
  // Declared after `fd`, so that it is disarmed before the file is closed.
  os::UndoAppendOnSignal undo;
  {
    // Until a signal can undo the add, it waits: the new ledger is never
    // left made but unarmed.
    os::SignalsHeld held;
    s = HoldSignals(&held);
    if (s.ok()) s = OpenForAppend(where, &fd, &info, &created);
    if (!s.ok()) return s;
    s = ArmSignalGuard(undo.Arm(fd.get(), info.size, appending, created,
                                where.place(), where.name()));
    if (!s.ok()) {
      CutBack(fd.get(), where, info, appending, created);
      return s;
    }
  }

  LedgerEnd end;
  s = ReadEnd(fd.get(), info.size, &end);
  if (s.ok()) {
    std::string data(end.BeforeRecord());
    data += record;
    s = WriteAndSync(fd.get(), data);
  }
  if (!s.ok()) {
    CutBack(fd.get(), where, info, appending, created);
    return s;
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
