#include "os/fault_injection.h"

namespace os::fault {

namespace {

// Unsigned, so that the count of a long run wraps instead of overflowing.
unsigned long calls = 0;
unsigned long fail_at = 0;
int fail_with = 0;

}  // namespace

void FailNth(int nth, int err) {
  calls = 0;
  fail_at = static_cast<unsigned long>(nth);
  fail_with = err;
}

void Stop() { FailNth(0, 0); }

int Calls() { return static_cast<int>(calls); }

int Injected() {
  ++calls;
  return fail_at != 0 && calls == fail_at ? fail_with : 0;
}

}  // namespace os::fault
