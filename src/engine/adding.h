#ifndef CLIENTS_ENGINE_ADDING_H_
#define CLIENTS_ENGINE_ADDING_H_

#include <string_view>

#include "store/locked_ledger.h"
#include "store/status.h"

namespace engine {

// Adds a record for `name` owing `debt`, in the default rendering, at the
// end of the ledger, which is made if missing. The record is on the disk,
// whole, when this returns Ok; otherwise the ledger is as it was.
store::Status AddRecord(std::string_view name, double debt,
                        store::WaitNotice* waiting);

}  // namespace engine

#endif  // CLIENTS_ENGINE_ADDING_H_
