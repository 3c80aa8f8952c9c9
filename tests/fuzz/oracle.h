#ifndef CLIENTS_TESTS_FUZZ_ORACLE_H_
#define CLIENTS_TESTS_FUZZ_ORACLE_H_

#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// The oracle restates the ledger's rules without sharing a line with
// tests/ledger_rules.h, which the tables use, nor with the program: each
// statement is a check on the others, so keep them apart.

// What a run of the program should leave behind.
struct Prediction {
  std::optional<std::string> ledger;  // Clients.txt; nothing when missing
  bool exited = false;                // "exit" or "Exit" ended the run
};

// Predicts a run that starts with `ledger` (nothing: no Clients.txt) and
// reads `typed` as its whole standard input.
Prediction Predict(std::optional<std::string> ledger, std::string_view typed);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_ORACLE_H_
