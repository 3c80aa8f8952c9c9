#include "store/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
