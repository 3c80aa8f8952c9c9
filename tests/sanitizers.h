#ifndef CLIENTS_TESTS_SANITIZERS_H_
#define CLIENTS_TESTS_SANITIZERS_H_

// Whether the tests were built with AddressSanitizer: its runtime makes
// system calls of its own (which a count of calls under strace would meet)
// and cannot start under a small memory limit. GCC says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CLIENTS_TESTS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIENTS_TESTS_ADDRESS_SANITIZER 1
#endif
#endif

namespace testing_clients {

#ifdef CLIENTS_TESTS_ADDRESS_SANITIZER
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_SANITIZERS_H_
