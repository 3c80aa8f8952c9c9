#include "oracle.h"

#include <cmath>

#include "oracle_text.h"

namespace fuzz {

namespace {

// The longest word a payment takes as a client's name.
constexpr size_t kMaxPaymentName = 55;
// The longest amount token taken from the operator, and from the ledger.
constexpr size_t kMaxTypedAmount = 1024;
constexpr size_t kMaxStoredAmount = 512;

// Standard input, consumed the way the dialogue reads it.
class Typed {
 public:
  explicit Typed(std::string_view bytes) : bytes_(bytes) {}

  // A whole line, without its "\n" and one "\r" before it; nothing when no
  // byte is left.
  std::optional<std::string_view> Line() {
    if (pos_ == bytes_.size()) return {};
    size_t lf = bytes_.find('\n', pos_);
    size_t end = lf == std::string_view::npos ? bytes_.size() : lf;
    std::string_view line = bytes_.substr(pos_, end - pos_);
    pos_ = lf == std::string_view::npos ? bytes_.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  // Skips white space and takes the bytes up to the next white space;
  // nothing when input ends before a word starts.
  std::optional<std::string_view> Token() {
    while (pos_ < bytes_.size() && IsSpace(bytes_[pos_])) ++pos_;
    if (pos_ == bytes_.size()) return {};
    size_t start = pos_;
    while (pos_ < bytes_.size() && !IsSpace(bytes_[pos_])) ++pos_;
    return bytes_.substr(start, pos_ - start);
  }

  // Drops the rest of the line, its "\n" included.
  void DropLine() {
    size_t lf = bytes_.find('\n', pos_);
    pos_ = lf == std::string_view::npos ? bytes_.size() : lf + 1;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

std::string Record(std::string_view name, const std::string& amount) {
  return "Name: " + std::string(name) + "\n$ " + amount + " in debt.\n\n";
}

// A record stands after an empty line: a ledger whose last line is not
// empty gets one first, after the line feed that an unended last line
// lacks. A last line of only a CR before its line feed is empty.
void EndWithEmptyLine(std::string& file) {
  if (file.empty()) return;
  if (file.back() != '\n') file += '\n';
  size_t before_last =
      file.size() < 2 ? std::string::npos : file.rfind('\n', file.size() - 2);
  size_t last = before_last == std::string::npos ? 0 : before_last + 1;
  if (!LineAt(file, last)->text.empty()) file += '\n';
}

class Run {
 public:
  Run(std::optional<std::string> ledger, std::string_view typed)
      : ledger_(std::move(ledger)), in_(typed) {}

  Prediction Finish() {
    while (std::optional<std::string_view> word = in_.Line()) {
      if (*word == "exit" || *word == "Exit") return {ledger_, true};
      Command(*word);
    }
    return {ledger_, false};
  }

 private:
  void Command(std::string_view word) {
    if (word == "A") Add();
    if (word == "C") Clear();
    if (word == "D") Remove();
    if (word == "P" || word == "p") Pay();
  }

  void Add() {
    std::optional<std::string_view> name = in_.Line();
    if (!name) return;
    std::optional<std::string_view> token = in_.Token();
    if (!token) return;
    std::optional<double> debt = ReadNumber(*token, kMaxTypedAmount);
    if (!debt) return in_.DropLine();
    std::string& file = ledger_ ? *ledger_ : ledger_.emplace();
    EndWithEmptyLine(file);
    file += Record(*name, Rendered("%g", *debt));
  }

  void Clear() {
    std::optional<std::string_view> answer = in_.Line();
    if (answer && *answer == "C") ledger_ = "";
  }

  void Remove() {
    std::optional<std::string_view> answer = in_.Line();
    if (!answer || *answer != "D") return;
    std::optional<std::string_view> name = in_.Line();
    if (!name) return;
    ledger_ = FilterCopy(ledger_.value_or(""), "Name: " + std::string(*name));
  }

  // The balance the ledger holds for `key`: 0 for no record, nothing when
  // the stored amount is not a number.
  std::optional<double> OldBalance(const std::string& key) const {
    if (!ledger_) return 0.0;
    Found found = LookUp(*ledger_, key);
    if (!found.matched) return 0.0;
    return ReadNumber(found.amount.value_or(""), kMaxStoredAmount);
  }

  void Pay() {
    std::optional<std::string_view> name = in_.Token();
    if (!name) return;
    if (name->size() > kMaxPaymentName ||
        name->find('\0') != std::string_view::npos) {
      return in_.DropLine();
    }
    const std::string key = "Name: " + std::string(*name);
    std::optional<double> old = OldBalance(key);
    if (!old) return in_.DropLine();
    std::optional<std::string_view> token = in_.Token();
    if (!token) return;
    std::optional<double> paid = ReadNumber(*token, kMaxTypedAmount);
    if (!paid) return in_.DropLine();
    double now = *old - *paid;
    if (!std::isfinite(now)) return in_.DropLine();
    std::string file = FilterCopy(ledger_.value_or(""), key);
    EndWithEmptyLine(file);
    ledger_ = file + Record(*name, Rendered("%.2f", now));
  }

  std::optional<std::string> ledger_;
  Typed in_;
};

}  // namespace

Prediction Predict(std::optional<std::string> ledger, std::string_view typed) {
  return Run(std::move(ledger), typed).Finish();
}

}  // namespace fuzz
