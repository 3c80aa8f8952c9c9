#include "engine/removal.h"

#include "store/format.h"

namespace engine {

using store::Status;

namespace {

void DropFirstLine(std::string_view* lines) {
  size_t taken;
  store::FirstLine(*lines, &taken);
  lines->remove_prefix(taken);
}

}  // namespace

// Kept lines go out as long spans straight from the read buffer: the
// search jumps from one key line to the next.
Status RecordFilter::Lines(std::string_view lines) {
  keys_.Index(lines);
  for (;;) {
    for (; lines_to_drop_ > 0 && !lines.empty(); --lines_to_drop_) {
      DropFirstLine(&lines);
    }
    size_t key_line = keys_.Find(lines);
    Status s = WriteLines(lines.substr(0, key_line));
    if (!s.ok() || key_line == std::string_view::npos) return s;
    lines.remove_prefix(key_line);
    DropFirstLine(&lines);
    lines_to_drop_ = 2;
  }
}

// A line longer than the buffer comes in pieces, and only a whole line can
// be the key.
Status RecordFilter::Piece(const store::LinePiece& piece) {
  if (lines_to_drop_ > 0) {
    if (piece.ends_line) --lines_to_drop_;
    return Status::Ok();
  }
  if (piece.whole_line() && piece.text == keys_.key()) {
    lines_to_drop_ = 2;
    return Status::Ok();
  }
  Status s = Write(piece.text);
  if (s.ok() && piece.ends_line) s = Write("\n");
  return s;
}

// Writes whole lines, leaving out the CR of each CRLF. Only a ledger from
// Windows has CRs, so the search for them costs little elsewhere.
Status RecordFilter::WriteLines(std::string_view lines) {
  size_t from = 0;
  for (size_t cr = lines.find('\r'); cr != std::string_view::npos;
       cr = lines.find('\r', cr + 1)) {
    // Whole lines end with a line feed, so a CR is never the last byte.
    if (lines[cr + 1] != '\n') continue;
    Status s = Write(lines.substr(from, cr - from));
    if (!s.ok()) return s;
    from = cr + 1;
  }
  return Write(lines.substr(from));
}

// Every byte of the copy passes here, so the copy's end is known without
// looking at its lines again.
Status RecordFilter::Write(std::string_view data) {
  if (data.empty()) return Status::Ok();
  copied_.Note(data);
  return out_.Write(data);
}

Status CopyWithout(const std::string& key, store::LedgerChange& out,
                   RecordFilter& filter, store::LineSink& sink,
                   std::optional<uint64_t> first_change) {
  store::ClonedFront front;
  Status s = out.CloneUnchangedFront(key, first_change, &front);
  if (!s.ok()) return s;
  store::LineReader reader(out.old_ledger(), store::kLedgerFile, key.size());
  if (!front.ends_line()) reader.StartMidLine();
  filter.Follow(front);
  return reader.Feed(sink);
}

Status RemoveClient(std::string_view name, store::WaitNotice* waiting) {
  // Made before any file is touched: a name too long for memory leaves
  // nothing to undo.
  const std::string key = store::RecordKey(name);
  store::LedgerChange copy;
  Status s = copy.BeginRewrite(waiting);
  RecordFilter filter(key, copy);
  if (s.ok()) s = CopyWithout(key, copy, filter, filter);
  if (s.ok()) s = copy.Commit();
  return s;
}

}  // namespace engine
