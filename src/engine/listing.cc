#include "engine/listing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "store/file_io.h"
#include "store/format.h"
#include "store/ledger_path.h"
#include "store/page_buffer.h"
#include "store/write_policy.h"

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

// Copies the first `size` bytes of the open ledger `fd` in whole blocks,
// changing only what a line-by-line listing would: the CR of a CRLF goes,
// and a last line without a line feed gets one. What is added meanwhile is
// left for the next listing. Each block is read from an offset that is a
// multiple of its size into a page-aligned buffer, which the system fills
// fastest, and written out from there.
Status Copy(int fd, uint64_t size, ListingOutput& out) {
  constexpr size_t kBlock = store::kListingBlockSize;
  store::PageBuffer buf(kBlock);
  // A CR at the end of a block is held back until the next block tells
  // whether it is part of a CRLF.
  bool held_cr = false;
  char last = '\n';
  for (;;) {
    size_t got = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, kBlock));
    Status s = want == 0 ? Status::Ok()
                         : Status::Of(os::Read(fd, buf.data(), want, &got),
                                      store::kLedgerFile);
    if (!s.ok()) return s;
    size -= got;
    if (got == 0) {
      // A last line without a line feed gets one; a CR held back from the
      // last block is part of that line.
      if (held_cr) {
        out.Write("\r\n");
      } else if (last != '\n') {
        out.Write("\n");
      }
      return Status::Ok();
    }
    char* data = buf.data();
    // A failed output has been told by its owner: the listing just stops.
    if (held_cr && data[0] != '\n' && !out.Write("\r")) return Status::Ok();
    held_cr = data[got - 1] == '\r';
    size_t n = DropCrBeforeLf(data, got - (held_cr ? 1 : 0));
    if (n > 0) last = data[n - 1];
    if (!out.Write(std::string_view(data, n))) return Status::Ok();
  }
}

// Refuses an output `file` that is the ledger `ledger` itself, by whatever
// name it was reached (a listing into it would copy the ledger into itself
// until the disk is full); Ok otherwise.
Status CheckNotTheLedger(const OutputFile& file,
                         const store::FileInfo& ledger) {
  // An output that cannot even be described fails when it is written.
  if (!file.info || !file.info->regular || file.info->id != ledger.id) {
    return Status::Ok();
  }
  return Status::Refused(file.shown,
                         std::string("is the ledger ") + store::kLedgerFile);
}

Status OpenToList(store::ScopedFd* fd, store::FileInfo* info) {
  store::LedgerPath where;
  Status s = where.Locate();
  if (s.ok()) s = store::OpenLedger(where, store::Access::kRead, fd, info);
  return s;
}

}  // namespace

Status CheckOutputIsNotTheLedger(const OutputFile& file) {
  store::LedgerPath where;
  // A ledger that cannot be found is told by the commands that use it.
  if (!where.Locate().ok() || !where.exists()) return Status::Ok();
  return CheckNotTheLedger(file, where.found());
}

Status ListLedger(ListingOutput& out, const OutputFile& file) {
  store::ScopedFd fd;
  store::FileInfo info;
  Status s = OpenToList(&fd, &info);
  if (s.ok() && fd.valid()) s = CheckNotTheLedger(file, info);
  if (s.ok() && fd.valid()) s = Copy(fd.get(), info.size, out);
  return s;
}

}  // namespace engine
