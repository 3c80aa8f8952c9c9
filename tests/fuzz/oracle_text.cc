/*
 * Implements the text rules the oracle applies: white space, amounts and how they print, and how a
 * ledger splits into lines. ReadNumber tests the whole token against a small grammar before strtod
 * converts it, so text like "inf" or "0x10" is refused. LineAt is the one line splitter;
 * FilterCopy and LookUp both walk the file with it.
 */
#include "oracle_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

bool IsSpace(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return true;
    default:
      return false;
  }
}

namespace {

// Matches the number grammar with a cursor over `text`.
class Grammar {
 public:
  explicit Grammar(std::string_view text) : text_(text) {}

  bool Matches() {
    Sign();
    if (Take('.')) {
      if (Digits() == 0) return false;
    } else {
      if (Digits() == 0) return false;
      // A dot with no digits after it is allowed: "5." matches, while "." alone and "1e" do not.
      if (Take('.')) Digits();
    }
    if (Take('e') || Take('E')) {
      Sign();
      if (Digits() == 0) return false;
    }
    return at_ == text_.size();
  }

 private:
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Sign() {
    if (!Take('+')) Take('-');
  }
  size_t Digits() {
    size_t n = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
      ++n;
    }
    return n;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<double> ReadNumber(std::string_view text, size_t max_length) {
  if (text.size() > max_length || !Grammar(text).Matches()) return {};
  // strtod needs a NUL-terminated copy. "1e999" overflows to infinity and is refused, while
  // "1e-400" becomes 0 and is kept.
  double value = std::strtod(std::string(text).c_str(), nullptr);
  if (!std::isfinite(value)) return {};
  return value;
}

std::string Rendered(const char* format, double value) {
  // %.2f of the largest double is 309 integer digits plus a sign and ".00", well under 400 bytes.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, format, value);
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<FileLine> LineAt(std::string_view file, size_t pos) {
  if (pos >= file.size()) return {};
  size_t lf = file.find('\n', pos);
  if (lf == std::string_view::npos)
    return FileLine{file.substr(pos), file.size()};
  // Only one CR before the "\n" goes. The lf > pos test keeps an empty line from looking at the
  // previous line's last byte.
  size_t end = lf > pos && file[lf - 1] == '\r' ? lf - 1 : lf;
  return FileLine{file.substr(pos, end - pos), lf + 1};
}

std::string FilterCopy(std::string_view file, std::string_view key) {
  std::string out;
  int skip = 0;
  size_t pos = 0;
  while (std::optional<FileLine> line = LineAt(file, pos)) {
    pos = line->next;
    if (skip > 0) {
      --skip;
    } else if (line->text == key) {
      // Lines being skipped are not compared, so a key right after a key is dropped as one of its
      // two lines.
      skip = 2;
    } else {
      out += line->text;
      out += '\n';
    }
  }
  return out;
}

namespace {

// Skips white space from `*pos` and takes the word there; false when the
// file ends first.
bool WordAt(std::string_view file, size_t* pos, std::string_view* word) {
  while (*pos < file.size() && IsSpace(file[*pos])) ++*pos;
  if (*pos == file.size()) return false;
  size_t start = *pos;
  while (*pos < file.size() && !IsSpace(file[*pos])) ++*pos;
  *word = file.substr(start, *pos - start);
  return true;
}

}  // namespace

Found LookUp(std::string_view file, std::string_view key) {
  Found found;
  size_t pos = 0;
  while (std::optional<FileLine> line = LineAt(file, pos)) {
    pos = line->next;
    if (line->text != key) continue;
    found.matched = true;
    std::string_view dollar, amount;
    // Words may run across line breaks, and the first word is taken unchecked as the "$". A break
    // keeps any amount found at an earlier key.
    if (!WordAt(file, &pos, &dollar) || !WordAt(file, &pos, &amount)) break;
    // Lines go on right after the amount.
    found.amount = amount;
  }
  return found;
}

}  // namespace fuzz
