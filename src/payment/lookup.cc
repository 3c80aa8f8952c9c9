#include "payment/lookup.h"

#include "ledger/file_io.h"
#include "ledger/format.h"
#include "ledger/ledger_file.h"
#include "ledger/line_reader.h"

namespace payment {

namespace {

// Longer than any amount either rendering writes ("%.2f" of the largest
// double has 312 characters).
constexpr size_t kMaxAmountText = 512;

// Passes over lines up to and including the next that equals `key`; `found`
// is false when the file ends first.
ledger::Status NextKeyLine(ledger::LineReader& reader, std::string_view key,
                           bool* found) {
  for (;;) {
    std::string_view lines;
    ledger::Status s = reader.WholeLines(&lines);
    if (!s.ok()) return s;
    if (!lines.empty()) {
      size_t at = ledger::FindLine(lines, key);
      *found = at != std::string_view::npos;
      if (!*found) {
        reader.Skip(lines.size());
        continue;
      }
      size_t taken;
      ledger::FirstLine(lines.substr(at), &taken);
      reader.Skip(at + taken);
      return s;
    }
    // A line longer than the buffer, or a last line without a line feed.
    ledger::LinePiece piece;
    bool done;
    s = reader.Next(&piece, &done);
    *found = s.ok() && !done && piece.whole_line() && piece.text == key;
    if (!s.ok() || done || *found) return s;
  }
}

}  // namespace

std::optional<double> Lookup::OldAmount() const {
  if (!matched) return 0.0;
  if (cut) return std::nullopt;
  return ledger::ParseAmount(amount_text);
}

ledger::Status LookUp(std::string_view name, Lookup* found) {
  ledger::LedgerPath where;
  ledger::ScopedFd fd;
  ledger::FileInfo info;
  ledger::Status s = where.Locate();
  if (s.ok()) {
    s = ledger::OpenLedger(where, ledger::Access::kRewrite, &fd, &info);
  }
  if (s.ok()) s = LookUpIn(fd.get(), name, found);
  return s;
}

ledger::Status LookUpIn(int fd, std::string_view name, Lookup* found) {
  using ledger::Status;
  const std::string key = ledger::RecordKey(name);
  ledger::LineReader reader(fd, ledger::kLedgerFile, key.size());
  for (;;) {
    bool matched;
    Status s = NextKeyLine(reader, key, &matched);
    if (!s.ok() || !matched) return s;
    found->matched = true;
    // The balance line: "$", then the amount. Lines go on after the amount.
    std::string word;
    bool cut, got;
    s = reader.ReadWord(0, &word, &cut, &got);
    if (s.ok() && got) s = reader.ReadWord(kMaxAmountText, &word, &cut, &got);
    if (!s.ok() || !got) return s;
    found->amount_text = word;
    found->cut = cut;
  }
}

}  // namespace payment
