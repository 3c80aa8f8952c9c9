#include "engine/listing.h"

#include <cstring>
#include <memory>

#include "store/file_io.h"
#include "store/format.h"
#include "store/ledger_path.h"

namespace engine {

using store::Status;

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

// Copies the open ledger `fd` in whole blocks, changing only what a
// line-by-line listing would: the CR of a CRLF goes, and a last line
// without a line feed gets one.
Status Copy(int fd, int out_fd, const char* out_name, bool* output_failed) {
  auto write = [&](std::string_view data) {
    Status s = store::WriteAll(out_fd, out_name, data);
    *output_failed = !s.ok();
    return s;
  };
  // buf[0] carries a CR from the end of one block to the next, where it
  // turns out to be part of a CRLF or not.
  std::unique_ptr<char[]> buf(new char[store::kBlockSize + 1]);
  bool held_cr = false;
  char last = '\n';
  for (;;) {
    size_t got;
    Status s = store::ReadSome(fd, store::kLedgerFile, buf.get() + 1,
                               store::kBlockSize, &got);
    if (!s.ok()) return s;
    char* data = buf.get() + (held_cr ? 0 : 1);
    size_t n = got + (held_cr ? 1 : 0);
    if (got == 0) {
      // A CR held back from the last block ends the last line, which has
      // no line feed: the listing gives it one.
      if (held_cr) return write("\r\n");
      if (last != '\n') return write("\n");
      return Status::Ok();
    }
    held_cr = data[n - 1] == '\r';
    n = DropCrBeforeLf(data, n - (held_cr ? 1 : 0));
    if (n > 0) last = data[n - 1];
    s = write(std::string_view(data, n));
    if (!s.ok()) return s;
    buf[0] = '\r';
  }
}

}  // namespace

Status ListLedger(int out_fd, const char* out_name, bool* output_failed) {
  store::LedgerPath where;
  store::ScopedFd fd;
  store::FileInfo info;
  Status s = where.Locate();
  if (s.ok()) s = store::OpenLedger(where, store::Access::kRead, &fd, &info);
  if (s.ok() && fd.valid()) {
    s = Copy(fd.get(), out_fd, out_name, output_failed);
  }
  return s;
}

}  // namespace engine
