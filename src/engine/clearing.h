#ifndef CLIENTS_ENGINE_CLEARING_H_
#define CLIENTS_ENGINE_CLEARING_H_

#include "store/locked_ledger.h"
#include "store/status.h"

namespace engine {

// Empties the ledger, in one replacement: it holds all its records or
// none, whatever happens meanwhile.
store::Status ClearLedger(store::WaitNotice* waiting);

}  // namespace engine

#endif  // CLIENTS_ENGINE_CLEARING_H_
