/*
 * Converts a fuzz input between its raw bytes and a Case, split at the first marker into ledger
 * and typed input, and renders bytes readably for failure reports. Joining a split always gives
 * back the same bytes.
 */
#include "fuzz_case.h"

#include <cstdio>

namespace fuzz {

const char* const kInputMarker = "@@input@@\n";

Case SplitCase(std::string_view bytes) {
  const std::string_view marker = kInputMarker;
  // Only the first marker splits: "X@@input@@\nA@@input@@\n" gives ledger "X" and typed text that
  // keeps the second marker.
  size_t at = bytes.find(marker);
  if (at == std::string_view::npos) return {std::nullopt, std::string(bytes)};
  return {std::string(bytes.substr(0, at)),
          std::string(bytes.substr(at + marker.size()))};
}

std::string JoinCase(const Case& c) {
  if (!c.ledger) return c.typed;
  return *c.ledger + kInputMarker + c.typed;
}

namespace {

std::string EscapedByte(unsigned char c) {
  switch (c) {
    case '\n':
      return "\\n\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  return buf;
}

}  // namespace

std::string Escaped(std::string_view bytes, size_t limit) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size() && i < limit) {
    // Long runs of one byte, as in the long lines the fuzzer makes, are
    // shown by their length.
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    std::string shown = EscapedByte(static_cast<unsigned char>(bytes[i]));
    // Runs are measured even past limit, so the output may cover a little more than limit bytes;
    // 20 equal "w" bytes show as "[20 x w]".
    if (run >= 16) {
      out += "[" + std::to_string(run) + " x " + shown + "]";
      i += run;
    } else {
      out += shown;
      ++i;
    }
  }
  if (i < bytes.size()) {
    out += "...[" + std::to_string(bytes.size() - i) + " more bytes]";
  }
  return out;
}

}  // namespace fuzz
