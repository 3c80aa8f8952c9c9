#ifndef CLIENTS_TESTS_FUZZ_INVARIANTS_H_
#define CLIENTS_TESTS_FUZZ_INVARIANTS_H_

#include <optional>
#include <string>

#include "fuzz_case.h"

namespace fuzz {

// Coarse checks that hold whatever the exact rules are, so that a fault
// shared by the program and the oracle still has a chance to show:
// - a ledger stays byte for byte as it was unless some typed line is a
//   command word that can change it;
// - every record key that the run adds names something that was typed, as
//   a whole line or as one word.
// Returns what was broken, or "" when nothing was.
std::string BrokenInvariant(const Case& c,
                            const std::optional<std::string>& after);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_INVARIANTS_H_
