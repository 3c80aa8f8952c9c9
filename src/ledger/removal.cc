#include "ledger/removal.h"

#include <iostream>
#include <string>

#include "client/console.h"
#include "ledger/file_io.h"
#include "ledger/format.h"
#include "ledger/ledger_file.h"
#include "ledger/line_reader.h"
#include "payment/current_client.h"

namespace ledger {

namespace {

// What the filter-copy carries from one line to the next.
struct Filter {
  std::string_view key;
  Replacement& out;
  int lines_to_drop = 0;

  // Copies a run of whole lines. Kept lines go out as long spans straight
  // from the read buffer: the search jumps from one key line to the next.
  Status CopyLines(std::string_view lines) {
    for (;;) {
      for (; lines_to_drop > 0 && !lines.empty(); --lines_to_drop) {
        DropFirstLine(&lines);
      }
      size_t key_line = FindLine(lines, key);
      Status s = WriteLines(lines.substr(0, key_line));
      if (!s.ok() || key_line == std::string_view::npos) return s;
      lines.remove_prefix(key_line);
      DropFirstLine(&lines);
      lines_to_drop = 2;
    }
  }

  // Writes whole lines, leaving out the CR of each CRLF. Only a ledger
  // from Windows has CRs, so the search for them costs little elsewhere.
  Status WriteLines(std::string_view lines) {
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

  static void DropFirstLine(std::string_view* lines) {
    size_t taken;
    FirstLine(*lines, &taken);
    lines->remove_prefix(taken);
  }

  // Copies a piece of a line, as LineReader::Next() hands it out: a line
  // longer than the buffer comes in pieces, and only a whole line can be
  // the key. Every kept line ends with a line feed.
  Status CopyPiece(const LinePiece& piece) {
    if (lines_to_drop > 0) {
      if (piece.ends_line) --lines_to_drop;
      return Status::Ok();
    }
    if (piece.whole_line() && piece.text == key) {
      lines_to_drop = 2;
      return Status::Ok();
    }
    Status s = out.Write(piece.text);
    if (s.ok() && piece.ends_line) s = out.Write("\n");
    return s;
  }

  Status Write(std::string_view data) {
    return data.empty() ? Status::Ok() : out.Write(data);
  }
};

}  // namespace

Status CopyWithout(std::string_view name, Replacement& out) {
  const std::string key = RecordKey(name);
  LineReader reader(out.old_ledger(), kLedgerFile, key.size());
  Filter filter{key, out};
  for (;;) {
    std::string_view lines;
    Status s = reader.WholeLines(&lines);
    if (!s.ok()) return s;
    if (!lines.empty()) {
      s = filter.CopyLines(lines);
      reader.Skip(lines.size());
    } else {
      LinePiece piece;
      bool done;
      s = reader.Next(&piece, &done);
      if (!s.ok() || done) return s;
      s = filter.CopyPiece(piece);
    }
    if (!s.ok()) return s;
  }
}

void kill() {
  std::cout << "What Client do you wish to delete from the database?\n";
  std::string name;
  if (!console::ReadLine(&name)) return;
  Replacement copy;
  Status s = copy.Open();
  if (s.ok()) s = CopyWithout(name, copy);
  if (s.ok()) s = copy.Commit();
  if (!s.ok()) Report(s, "no client was removed", "the client was removed");
}

Status subkill(Replacement& out) { return CopyWithout(payment::vS::S, out); }

}  // namespace ledger
