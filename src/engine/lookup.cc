#include "engine/lookup.h"

#include "store/file_io.h"
#include "store/format.h"
#include "store/ledger_path.h"
#include "store/locked_ledger.h"
#include "store/write_policy.h"

namespace engine {

using store::Status;

namespace {

// Longer than any amount either rendering writes ("%.2f" of the largest
// double has 312 characters).
constexpr size_t kMaxAmountText = 512;

}  // namespace

std::optional<double> RecordsSeen::OldAmount() const {
  if (!matched) return 0.0;
  if (cut) return std::nullopt;
  return store::ParseAmount(amount_text);
}

Status RecordScanner::Lines(std::string_view lines) {
  keys_.Index(lines);
  ScanLines(lines, keys_);
  return Status::Ok();
}

void RecordScanner::ScanLines(std::string_view lines,
                              const store::KeyLines& keys) {
  if (!change_.found()) change_.Lines(lines, keys.Find(lines));
  while (!lines.empty()) {
    if (state_ != State::kSearch) {
      lines = TakeWords(lines);
      continue;
    }
    // After an amount, the search goes on from the middle of its line; the
    // key lines found are whole lines all the same.
    size_t at = keys.Find(lines);
    if (at == std::string_view::npos) break;
    size_t taken;
    store::FirstLine(lines.substr(at), &taken);
    lines.remove_prefix(at + taken);
    found_.matched = true;
    state_ = State::kBeforeWord;
  }
}

Status RecordScanner::Piece(const store::LinePiece& piece) {
  change_.Piece(piece, piece.whole_line() && piece.text == keys_.key());
  if (state_ != State::kSearch) {
    TakeWords(piece.text);
  } else if (piece.whole_line() && piece.text == keys_.key()) {
    found_.matched = true;
    state_ = State::kBeforeWord;
    return Status::Ok();
  }
  if (piece.ends_line) EndOfText();
  return Status::Ok();
}

RecordsSeen RecordScanner::Finish() {
  EndOfText();
  return found_;
}

// The balance line is "$", then the amount: the amount is the second word.
std::string_view RecordScanner::TakeWords(std::string_view data) {
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    bool space = store::IsWhiteSpace(c);
    switch (state_) {
      case State::kBeforeWord:
        if (!space) state_ = State::kInWord;
        break;
      case State::kInWord:
        if (space) state_ = State::kBeforeAmount;
        break;
      case State::kBeforeAmount:
        if (space) break;
        state_ = State::kInAmount;
        word_.clear();
        word_cut_ = false;
        [[fallthrough]];
      case State::kInAmount:
        if (space) {
          TakeAmount();
          return data.substr(i);
        }
        if (word_.size() < kMaxAmountText) {
          word_.push_back(c);
        } else {
          word_cut_ = true;
        }
        break;
      case State::kSearch:
        return data.substr(i);
    }
  }
  return {};
}

void RecordScanner::EndOfText() {
  if (state_ == State::kInWord) state_ = State::kBeforeAmount;
  if (state_ == State::kInAmount) TakeAmount();
}

void RecordScanner::TakeAmount() {
  found_.amount_text = word_;
  found_.cut = word_cut_;
  state_ = State::kSearch;
}

Status LookUpIn(int fd, std::string_view name, RecordsSeen* found,
                uint64_t* first_change) {
  const std::string key = store::RecordKey(name);
  store::LineReader reader(fd, store::kLedgerFile, key.size());
  RecordScanner scanner(key);
  Status s = reader.Feed(scanner);
  *found = scanner.Finish();
  if (first_change != nullptr) *first_change = scanner.first_change();
  return s;
}

bool LookedUp::IsUnchanged(const store::FileInfo& locked) const {
  return ledger.valid() && locked.id == info.id && locked.size == info.size &&
         locked.modified_ns == info.modified_ns &&
         locked.changed_ns == info.changed_ns;
}

namespace {

bool MayKeepTheLedgerOpen() {
  return os::kReplacesOpenFiles && os::LocksBelongToTheOpenFile();
}

// Keeps the ledger read as `fd`, where it was not changed while it was
// read (by a program that takes no lock): as it was opened, `opened`.
Status Keep(store::ScopedFd* fd, const store::FileInfo& opened,
            LookedUp* looked_up) {
  store::FileInfo read;
  Status s = Status::Of(os::Inspect(fd->get(), &read), store::kLedgerFile);
  if (!s.ok() || read.size != opened.size ||
      read.modified_ns != opened.modified_ns ||
      read.changed_ns != opened.changed_ns) {
    return s;
  }
  looked_up->info = read;
  looked_up->ledger = std::move(*fd);
  return s;
}

}  // namespace

Status LookUp(std::string_view name, LookedUp* looked_up) {
  store::LedgerPath where;
  store::ScopedFd fd;
  store::FileInfo info;
  Status s = where.Locate();
  if (s.ok()) {
    s = store::OpenLedger(where, store::Access::kRewrite, &fd, &info);
  }
  if (s.ok()) s = store::CheckLockable(where, fd.get());
  if (s.ok()) {
    s = LookUpIn(fd.get(), name, &looked_up->found, &looked_up->first_change);
  }
  if (s.ok() && fd.valid() && MayKeepTheLedgerOpen()) {
    s = Keep(&fd, info, looked_up);
  }
  return s;
}

}  // namespace engine
