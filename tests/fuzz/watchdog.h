#ifndef CLIENTS_TESTS_FUZZ_WATCHDOG_H_
#define CLIENTS_TESTS_FUZZ_WATCHDOG_H_

#include <chrono>

namespace fuzz {

// Guards one run at a time: a command loop that spins on exhausted input
// would otherwise hang the fuzzer without a word. When a run is still
// going at its deadline, `on_timeout` is called from the watchdog's own
// thread, and the process aborts.
void ArmWatchdog(std::chrono::seconds limit, void (*on_timeout)());
void DisarmWatchdog();

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_WATCHDOG_H_
