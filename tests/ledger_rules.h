#ifndef CLIENTS_TESTS_LEDGER_RULES_H_
#define CLIENTS_TESTS_LEDGER_RULES_H_

#include <string>
#include <vector>

namespace testing_clients {

// The ledger's rules as the tables state them. The fuzz oracle
// (tests/fuzz/oracle.cc) states the same rules again, written apart on
// purpose: two independent statements catch each other's faults, where one
// shared helper would carry a fault into both. Keep them apart.

// The lines of `text` as a line-by-line reader sees them: split at each
// line feed, without a CR just before it; a last line needs no line feed.
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line = text.substr(pos, end - pos);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// The ledger as a removal of `name` leaves it: a line equal to
// "Name: <name>" goes with the two lines after it; every other line is
// kept and ends with a line feed.
inline std::string LedgerWithout(const std::string& ledger,
                                 const std::string& name) {
  std::string out;
  int lines_to_drop = 0;
  for (const std::string& line : LinesOf(ledger)) {
    if (lines_to_drop > 0) {
      --lines_to_drop;
    } else if (line == "Name: " + name) {
      lines_to_drop = 2;
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// `ledger` with `record` added at its end, as "A" and payments add one:
// after an empty line, which a ledger whose last line is not empty gets
// first (after the line feed that an unended last line lacks). A line of
// only a CR before its line feed is empty.
inline std::string Appended(std::string ledger, const std::string& record) {
  if (!ledger.empty()) {
    if (ledger.back() != '\n') ledger += '\n';
    if (!LinesOf(ledger).back().empty()) ledger += '\n';
  }
  return ledger + record;
}

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_LEDGER_RULES_H_
