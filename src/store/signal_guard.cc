/*
 * Turns error numbers from holding signals or noting undo steps into Statuses named "signal
 * handling".
 */
#include "store/signal_guard.h"

namespace store {

Status HoldSignals(os::SignalsHeld* held) {
  return Status::Of(held->Hold(), kSignalGuard);
}

Status ArmSignalGuard(int err) { return Status::Of(err, kSignalGuard); }

}  // namespace store
