#ifndef CLIENTS_TESTS_FUZZ_FUZZ_CASE_H_
#define CLIENTS_TESTS_FUZZ_FUZZ_CASE_H_

#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// One fuzz input: the ledger a run starts with, and what is typed.
//
// As bytes, a case is the ledger, the marker "@@input@@\n", then the typed
// input; without the marker there is no ledger and every byte is typed.
// Any byte string is a case, so the fuzzer may mutate freely.
struct Case {
  std::optional<std::string> ledger;  // nothing: no Clients.txt
  std::string typed;
};

extern const char* const kInputMarker;

Case SplitCase(std::string_view bytes);
std::string JoinCase(const Case& c);

// `bytes` made readable for a report: printable ASCII as it is, every
// other byte escaped, "\n" shown as an escape followed by a line break,
// a run of 16 or more equal bytes by its length. Only about the first
// `limit` bytes are shown.
std::string Escaped(std::string_view bytes, size_t limit = 4000);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_FUZZ_CASE_H_
