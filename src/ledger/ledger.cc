#include "ledger/ledger.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "client/console.h"
#include "ledger/durable_append.h"
#include "ledger/file_io.h"
#include "ledger/format.h"
#include "ledger/ledger_file.h"
#include "ledger/replacement.h"
#include "ledger/status.h"

namespace ledger {

void append() {
  std::cout << "Enter the client's name: ";
  std::string name;
  if (!console::ReadLine(&name)) return;
  std::cout << "\nEnter the client's debt balance: ";
  double debt;
  console::Input got = console::ReadAmount(&debt);
  if (got == console::Input::kEnd) return;
  console::LineEnd();
  if (got != console::Input::kOk) {
    Refuse(std::string("the debt ") + console::Why(got) +
           "; the client was not added");
    return;
  }
  LedgerPath where;
  FolderLock lock;
  Status s = LocateAndLock(&where, &lock);
  if (s.ok()) {
    s = DurableAppend(where, RecordText(name, DefaultRendering(debt)));
  }
  if (!s.ok()) Report(s, "the client was not added", "the client was added");
}

namespace {

// Drops every CR that stands just before a line feed in `data`, in place,
// and returns the new length. A CR at the very end is left to the caller.
size_t DropCrBeforeLf(char* data, size_t n) {
  char* out = data;
  const char* in = data;
  const char* end = data + n;
  while (const char* cr = static_cast<const char*>(
             std::memchr(in, '\r', static_cast<size_t>(end - in)))) {
    if (cr + 1 == end) break;
    size_t keep = static_cast<size_t>(cr - in) + (cr[1] == '\n' ? 0 : 1);
    std::memmove(out, in, keep);
    out += keep;
    in = cr + 1;
  }
  std::memmove(out, in, static_cast<size_t>(end - in));
  return static_cast<size_t>(out - data) + static_cast<size_t>(end - in);
}

// Copies the ledger to standard output in whole blocks, changing only what
// a line-by-line listing would: the CR of a CRLF goes, and a last line
// without a line feed gets one. A standard output that fails is the
// console's to tell; the listing then stops, as nobody sees it.
Status List(int fd) {
  // buf[0] carries a CR from the end of one block to the next, where it
  // turns out to be part of a CRLF or not.
  std::unique_ptr<char[]> buf(new char[kBlockSize + 1]);
  bool held_cr = false;
  char last = '\n';
  for (;;) {
    size_t got;
    Status s = ReadSome(fd, kLedgerFile, buf.get() + 1, kBlockSize, &got);
    if (!s.ok()) return s;
    char* data = buf.get() + (held_cr ? 0 : 1);
    size_t n = got + (held_cr ? 1 : 0);
    if (got == 0) {
      // A CR held back from the last block ends the last line, which has
      // no line feed: the listing gives it one.
      if (held_cr) {
        std::cout << "\r\n";
      } else if (last != '\n') {
        std::cout << '\n';
      }
      return Status::Ok();
    }
    held_cr = data[n - 1] == '\r';
    n = DropCrBeforeLf(data, n - (held_cr ? 1 : 0));
    if (n > 0) last = data[n - 1];
    if (!std::cout.write(data, static_cast<std::streamsize>(n))) {
      return Status::Ok();
    }
    buf[0] = '\r';
  }
}

}  // namespace

void read() {
  LedgerPath where;
  ScopedFd fd;
  FileInfo info;
  Status s = where.Locate();
  if (s.ok()) s = OpenLedger(where, Access::kRead, &fd, &info);
  if (s.ok() && fd.valid()) s = List(fd.get());
  std::cout.flush();
  if (!s.ok()) Report(s, "the ledger could not be listed in full");
}

void end() {
  Replacement empty;
  Status s = empty.Open();
  if (s.ok()) s = empty.Commit();
  if (!s.ok()) {
    Report(s, "the ledger was not emptied", "the ledger was emptied");
  }
}

}  // namespace ledger
