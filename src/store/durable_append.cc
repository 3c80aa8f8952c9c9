#include "store/durable_append.h"

#include <cerrno>
#include <optional>
#include <string>

#include "store/file_io.h"
#include "store/format.h"
#include "system/signals.h"

namespace store {

namespace {

// Opens the ledger for appending; `created` tells whether this call made it.
Status OpenForAppend(const std::string& path, ScopedFd* fd, FileInfo* info,
                     bool* created) {
  *created = false;
  Status s = OpenRegular(path, kLedgerFile, os::OpenFor::kReadingAndAppending,
                         fd, info);
  if (!s.ok() || fd->valid()) return s;
  s = Status::Of(
      os::CreateNew(path, os::OpenFor::kReadingAndAppending, 0666, fd),
      kLedgerFile);
  if (!s.ok()) return s;
  *created = true;
  s = Inspect(fd->get(), kLedgerFile, info);
  if (!s.ok()) os::Remove(path);  // just made, and still empty
  return s;
}

// Whether a file of `size` bytes needs a line feed before more lines.
Status EndsOpenLine(int fd, uint64_t size, bool* open_line) {
  *open_line = false;
  if (size == 0) return Status::Ok();
  char last;
  Status s = Status::Of(os::ReadByteAt(fd, size - 1, &last), kLedgerFile);
  *open_line = s.ok() && last != '\n';
  return s;
}

// Writes `data` at the end of the open file and makes it durable.
Status WriteAndSync(int fd, std::string_view data) {
  Status s = WriteAll(fd, kLedgerFile, data);
  if (s.ok()) s = Status::Of(os::Sync(fd), kLedgerFile);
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
  if (os::Inspect(fd, &grown) != 0 || grown.size < info.size ||
      grown.size > info.size + appending) {
    return;
  }
  if (os::Truncate(fd, info.size) == 0) os::Sync(fd);
  if (!created) return;
  FileInfo now;
  bool exists;
  if (InspectPath(where.file(), &now, &exists).ok() && exists &&
      now.id == info.id && os::Remove(where.file()) == 0) {
    (void)SyncFolder(where.folder());
  }
}

}  // namespace

Status DurableAppend(const LedgerPath& where, std::string_view record) {
  ScopedFd fd;
  FileInfo info;
  bool created;
  // The most this add writes: the record, after a line feed that ends an
  // open last line.
  const uint64_t appending = record.size() + 1;
  Status s;
  // Declared after `fd`, so that it is disarmed before the file is closed.
  std::optional<os::UndoAppendOnSignal> undo;
  {
    // Until a signal can undo the add, it waits: the new ledger is never
    // left made but unarmed.
    os::SignalsHeld held;
    s = OpenForAppend(where.file(), &fd, &info, &created);
    if (s.ok()) {
      undo.emplace(fd.get(), info.size, appending,
                   created ? where.file() : std::string());
    }
  }
  if (!s.ok()) return s;

  bool open_line = false;
  s = EndsOpenLine(fd.get(), info.size, &open_line);
  if (s.ok()) {
    std::string data = open_line ? "\n" : "";
    data += record;
    s = WriteAndSync(fd.get(), data);
  }
  if (!s.ok()) {
    CutBack(fd.get(), where, info, appending, created);
    return s;
  }
  // Once fsync has succeeded the record is on the disk: neither a signal
  // nor closing the file takes it back.
  undo->Done();
  fd.Close();
  if (created) {
    Status folder = SyncFolder(where.folder());
    if (!folder.ok()) return folder.AfterChange();
  }
  return Status::Ok();
}

}  // namespace store
