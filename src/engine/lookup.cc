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
  if (find_first_change_ && !change_.found()) {
    change_.Lines(lines, keys.Find(lines));
  }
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
  if (find_first_change_) {
    change_.Piece(piece, piece.whole_line() && piece.text == keys_.key());
  }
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
  RecordScanner scanner(key, first_change != nullptr);
  Status s = reader.Feed(scanner);
  *found = scanner.Finish();
  if (first_change != nullptr) *first_change = scanner.first_change();
  return s;
}

bool LookedUp::IsUnchanged(const store::FileInfo& locked) const {
  return ledger.valid() && locked.id == info.id &&
         store::SameStamps(locked, info);
}

namespace {

// Whether the look-up may keep the ledger open as `fd` until the lock is
// taken: where another descriptor of it may come and go under the lock,
// where holding it open holds up no other run's rename, and where its
// front may be cloned, which is what the keeping is for.
bool MayKeepOpen(int fd) {
  return os::LocksBelongToTheOpenFile() && os::IsOnLocalCloningFileSystem(fd);
}

// Keeps the ledger read as `fd`, as it was when opened (`opened`), where
// that may be done; otherwise it is closed, and the rewrite searches it
// again. A change after it was opened, while it was read or while the
// operator typed, shows in the times that the rewrite compares with these,
// unless it keeps the size and comes within the clock's tick of the open
// (a few milliseconds on the file systems it is kept on), as it would at
// the rewrite's own check (see LedgerChange::CheckUnchanged).
void Keep(store::ScopedFd* fd, const store::FileInfo& opened,
          LookedUp* looked_up) {
  if (!MayKeepOpen(fd->get())) return;
  looked_up->info = opened;
  looked_up->ledger = std::move(*fd);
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
  if (s.ok() && fd.valid()) Keep(&fd, info, looked_up);
  return s;
}

}  // namespace engine
