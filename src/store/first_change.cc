/*
 * Finds the ledger offset where a rewrite must start: the first line equal to the key, or the
 * first CRLF line end, whichever comes first. A LineReader feeds FirstChangeSink whole-line blocks
 * through Lines and the pieces of overlong or unterminated lines through Piece. FirstChange adds
 * up the bytes passed in `at_`. Satisfied stops the feed once the change is found.
 */
#include "store/first_change.h"

#include <algorithm>

#include "store/format.h"
#include "store/key_search.h"

namespace store {

namespace {

// Whole lines end with a line feed, so a CR is never the last byte.
size_t FirstCrlf(std::string_view lines) {
  for (size_t cr = lines.find('\r'); cr != std::string_view::npos;
       cr = lines.find('\r', cr + 1)) {
    if (lines[cr + 1] == '\n') return cr;
  }
  return std::string_view::npos;
}

// Searches the lines for the key itself, and stops reading at the change.
class FirstChangeSink : public LineSink {
 public:
  explicit FirstChangeSink(const std::string& key) : search_(key) {}

  Status Lines(std::string_view lines) override {
    change_.Lines(lines, search_.Find(lines));
    return Status::Ok();
  }
  Status Piece(const LinePiece& piece) override {
    change_.Piece(piece, piece.whole_line() && piece.text == search_.key());
    return Status::Ok();
  }
  bool Satisfied() const override { return change_.found(); }
  uint64_t at() const { return change_.at(); }

 private:
  KeySearch search_;
  FirstChange change_;
};

}  // namespace

void FirstChange::Lines(std::string_view lines, size_t key_at) {
  if (found_) return;
  // npos is the largest size_t, so min picks whichever was found first. For example, a key at 40
  // and a CRLF at 12 give 12, and `at_` grows by 12, up to the CR.
  const size_t change = std::min(key_at, FirstCrlf(lines));
  if (change != std::string_view::npos) {
    found_ = true;
    at_ += change;
  } else {
    at_ += lines.size();
  }
}

void FirstChange::Piece(const LinePiece& piece, bool is_key) {
  if (found_) return;
  // For a key line, `at_` is left at the line's start.
  if (is_key) {
    found_ = true;
  } else if (piece.terminator == 2) {
    found_ = true;
    at_ += piece.text.size();
  } else {
    at_ += piece.text.size() + piece.terminator;
  }
}

Status FindFirstChange(int fd, const std::string& key, uint64_t* at) {
  LineReader reader(fd, kLedgerFile, key.size());
  FirstChangeSink change(key);
  Status s = reader.Feed(change);
  *at = change.at();
  return s;
}

}  // namespace store
