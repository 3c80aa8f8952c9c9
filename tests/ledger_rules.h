#ifndef CLIENTS_TESTS_LEDGER_RULES_H_
#define CLIENTS_TESTS_LEDGER_RULES_H_

#include <string>

namespace testing_clients {

// The ledger as a removal of `name` leaves it, worked out line by line:
// a line equal to "Name: <name>" goes with the two lines after it; every
// other line is kept, without the CR of a CRLF, and ends with a line feed.
inline std::string LedgerWithout(const std::string& ledger,
                                 const std::string& name) {
  std::string out;
  int lines_to_drop = 0;
  size_t pos = 0;
  while (pos < ledger.size()) {
    size_t lf = ledger.find('\n', pos);
    size_t end = lf == std::string::npos ? ledger.size() : lf;
    std::string line = ledger.substr(pos, end - pos);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    pos = end + 1;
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

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_LEDGER_RULES_H_
