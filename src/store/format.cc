#include "store/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace store {

std::string RecordKey(std::string_view name) {
  std::string key = "Name: ";
  key += name;
  return key;
}

std::string RecordText(std::string_view name, std::string_view amount) {
  std::string text = RecordKey(name);
  text += "\n$ ";
  text += amount;
  text += " in debt.\n\n";
  return text;
}

void LedgerEnd::Note(std::string_view data) {
  noted_ += data.size();
  if (data.size() > kBytes) data.remove_prefix(data.size() - kBytes);
  for (char c : data) {
    std::memmove(last_, last_ + 1, kBytes - 1);
    last_[kBytes - 1] = c;
  }
}

std::string_view LedgerEnd::BeforeRecord() const {
  const size_t held = noted_ < kBytes ? static_cast<size_t>(noted_) : kBytes;
  std::string_view line(last_ + kBytes - held, held);
  if (line.empty()) return "";
  // An unended last line gets its line feed first, which makes a CR at its
  // end the CR of a CRLF.
  const bool unended = line.back() != '\n';
  if (!unended) line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Three bytes always leave one before the line's text; fewer are the
  // whole ledger, whose start then starts the line.
  const bool empty = line.empty() || line.back() == '\n';
  if (empty) return unended ? "\n" : "";
  return unended ? "\n\n" : "\n";
}

namespace {

std::string Render(const char* format, double amount) {
  char buf[512];  // "%.2f" of the largest double needs 312 characters.
  int n = std::snprintf(buf, sizeof buf, format, amount);
  return std::string(buf, static_cast<size_t>(n));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits starting at `i`; returns how many there were.
size_t SkipDigits(std::string_view text, size_t* i) {
  size_t start = *i;
  while (*i < text.size() && IsDigit(text[*i])) ++*i;
  return *i - start;
}

}  // namespace

bool IsDecimalNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = SkipDigits(text, &i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += SkipDigits(text, &i);
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (SkipDigits(text, &i) == 0) return false;
  }
  return i == text.size();
}

std::string DefaultRendering(double amount) { return Render("%g", amount); }

std::string FixedRendering(double amount) { return Render("%.2f", amount); }

std::optional<double> ParseAmount(std::string_view text) {
  if (!IsDecimalNumber(text)) return std::nullopt;
  // The grammar check leaves strtod no room for hex, "inf" or "nan"; it
  // runs in the "C" locale, so "." is the decimal point. An overflow comes
  // back as infinity; an underflow is just a tiny value and stands.
  std::string copy(text);
  double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace store
