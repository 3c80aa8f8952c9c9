#ifndef CLIENTS_STORE_SIGNAL_GUARD_H_
#define CLIENTS_STORE_SIGNAL_GUARD_H_

#include "os/signals.h"
#include "store/status.h"

// The guards that keep a signal from ending the run with a file half-done
// (os/signals.h), as the store's failures name them. A command that cannot
// be guarded is not begun.
namespace store {

constexpr const char* kSignalGuard = "signal handling";

// Holds the signals that end the run back while `held` lives.
Status HoldSignals(os::SignalsHeld* held);
// The outcome of arming a guard: `err` from its Arm().
Status ArmSignalGuard(int err);

}  // namespace store

#endif  // CLIENTS_STORE_SIGNAL_GUARD_H_
