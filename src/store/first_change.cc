#include "store/first_change.h"

#include <algorithm>

#include "store/format.h"
#include "store/key_search.h"
#include "store/line_reader.h"

namespace store {

namespace {

// Follows the lines' offsets until the first key line or CRLF.
class FirstChange : public LineSink {
 public:
  explicit FirstChange(const std::string& key) : search_(key) {}

  Status Lines(std::string_view lines) override {
    const size_t change = std::min(search_.Find(lines), FirstCrlf(lines));
    if (change != std::string_view::npos) {
      found_ = true;
      at_ += change;
    } else {
      at_ += lines.size();
    }
    return Status::Ok();
  }

  Status Piece(const LinePiece& piece) override {
    if (piece.whole_line() && piece.text == search_.key()) {
      found_ = true;
    } else if (piece.terminator == 2) {
      found_ = true;
      at_ += piece.text.size();
    } else {
      at_ += piece.text.size() + piece.terminator;
    }
    return Status::Ok();
  }

  bool Satisfied() const override { return found_; }
  uint64_t at() const { return at_; }

 private:
  // Whole lines end with a line feed, so a CR is never the last byte.
  static size_t FirstCrlf(std::string_view lines) {
    for (size_t cr = lines.find('\r'); cr != std::string_view::npos;
         cr = lines.find('\r', cr + 1)) {
      if (lines[cr + 1] == '\n') return cr;
    }
    return std::string_view::npos;
  }

  KeySearch search_;
  uint64_t at_ = 0;
  bool found_ = false;
};

}  // namespace

Status FindFirstChange(int fd, const std::string& key, uint64_t* at) {
  LineReader reader(fd, kLedgerFile, key.size());
  FirstChange change(key);
  Status s = reader.Feed(change);
  *at = change.at();
  return s;
}

}  // namespace store
