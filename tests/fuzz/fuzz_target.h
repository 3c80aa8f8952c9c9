#ifndef CLIENTS_TESTS_FUZZ_FUZZ_TARGET_H_
#define CLIENTS_TESTS_FUZZ_FUZZ_TARGET_H_

#include <string>
#include <string_view>

// The fuzz target: runs the real command loop, in this process, on one
// case (see fuzz_case.h) and checks what it leaves against the oracle.
namespace fuzz {

// Once per process, before the first case.
void Prepare();

// Shown in every failure report, e.g. the seed that made the case.
void SetContext(std::string context);

// Runs one case. On any failure, writes a report of the case, what was
// expected and what came, to standard error, and aborts.
void RunCase(std::string_view bytes);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_FUZZ_TARGET_H_
