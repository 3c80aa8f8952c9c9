// The fuzz target under libFuzzer: see tests/fuzz/run_libfuzzer.sh.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_target.h"

// Runs once before any input, so the setup and the failure label are shared by every case.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  fuzz::SetContext("libFuzzer");
  return 0;
}

// The raw bytes go to RunCase unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
