#ifndef CLIENTS_OS_FAULT_INJECTION_H_
#define CLIENTS_OS_FAULT_INJECTION_H_

// For tests: makes a call into this room fail on purpose, so that every
// failure path of the rooms above can be walked in-process, on any system
// (strace does the same from outside, on Linux alone). Only the tests'
// build of this room has it (CLIENTS_FAULT_INJECTION); in the shipped
// program no call is ever made to fail, and the check costs nothing.
namespace os::fault {

#ifdef CLIENTS_FAULT_INJECTION

// From now on, the `nth` call into this room that can fail (counting from
// 1) fails with the errno value `err` without being made.
void FailNth(int nth, int err);

// Ends FailNth(); calls are counted afresh.
void Stop();

// How many calls that can fail were made since FailNth() or Stop(): a
// fault-free run tells how many there are to fail in turn.
int Calls();

// Whether the call that FailNth() named was made, and so failed; and
// whether that call was the closing of a descriptor.
bool Fired();
bool FiredAtClose();

// Called first by each call that can fail: the error to fail with, or 0.
int Injected();
// The same, called by the closing of a descriptor.
int InjectedAtClose();

#else

constexpr int Injected() { return 0; }
constexpr int InjectedAtClose() { return 0; }

#endif

}  // namespace os::fault

#endif  // CLIENTS_OS_FAULT_INJECTION_H_
