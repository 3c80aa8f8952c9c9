#ifndef CLIENTS_STORE_SIGNAL_GUARD_H_
#define CLIENTS_STORE_SIGNAL_GUARD_H_

#include "os/signals.h"
#include "store/status.h"

// What keeps a signal from ending the run with a file half-done (signals
// held, steps noted in the undo list: os/signals.h, os/undo_list.h), as the
// store's failures name it. A command that cannot be guarded is not begun.
namespace store {

constexpr const char* kSignalGuard = "signal handling";

// Holds the signals that end the run back while `held` lives.
Status HoldSignals(os::SignalsHeld* held);
// The outcome of noting a step in the undo list: `err` from its Note*().
Status ArmSignalGuard(int err);

}  // namespace store

#endif  // CLIENTS_STORE_SIGNAL_GUARD_H_
