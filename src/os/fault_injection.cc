#include "os/fault_injection.h"

namespace os::fault {

namespace {

// Unsigned, so that the count of a long run wraps instead of overflowing.
unsigned long calls = 0;
unsigned long fail_at = 0;
int fail_with = 0;
bool fired_at_close = false;

}  // namespace

void FailNth(int nth, int err) {
  calls = 0;
  fired_at_close = false;
  fail_at = static_cast<unsigned long>(nth);
  fail_with = err;
}

void Stop() { FailNth(0, 0); }

int Calls() { return static_cast<int>(calls); }

bool Fired() { return fail_at != 0 && calls >= fail_at; }

bool FiredAtClose() { return fired_at_close; }

int Injected() {
  ++calls;
  return fail_at != 0 && calls == fail_at ? fail_with : 0;
}

int InjectedAtClose() {
  int err = Injected();
  if (err != 0) fired_at_close = true;
  return err;
}

}  // namespace os::fault
