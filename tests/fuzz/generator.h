#ifndef CLIENTS_TESTS_FUZZ_GENERATOR_H_
#define CLIENTS_TESTS_FUZZ_GENERATOR_H_

#include <cstdint>
#include <random>
#include <string>

#include "fuzz_case.h"

namespace fuzz {

// Makes random cases from a seed, biased towards what the program reads:
// command words and their dialogues, names that the ledger holds, numbers
// good and bad, and ledgers of records, some hand-mangled. Now and then it
// adds what a person rarely types: CRs, NUL bytes, invalid UTF-8, very long
// lines, input cut off anywhere.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}
  Case Make();

 private:
  size_t Below(size_t n);
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <size_t N>
  std::string Pick(const char* const (&options)[N]) {
    return options[Below(N)];
  }

  std::string Eol();
  std::string Name();
  std::string Word();
  std::string Amount();
  std::string Junk(size_t max_length);
  std::string Long();
  std::string LedgerRecord();
  std::string Ledger();
  std::string Command();
  std::string Typed();
  void Mutate(std::string* text);

  std::mt19937_64 rng_;
};

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_GENERATOR_H_
