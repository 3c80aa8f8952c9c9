#ifndef CLIENTS_STORE_DURABLE_APPEND_H_
#define CLIENTS_STORE_DURABLE_APPEND_H_

#include <string_view>

#include "store/ledger_path.h"
#include "store/locked_ledger.h"
#include "store/status.h"

namespace store {

// Adds `record` at the end of the ledger, creating it if needed, and makes
// it durable before returning. The record lands whole or not at all: on
// failure the file is cut back to its former length (and a file that this
// call created is removed), unless another program wrote to it meanwhile
// or it cannot be cut; the failure then says the record may stand
// (Status::perhaps_done()). A ledger that a hand edit left without its
// empty last line gets it first (see LedgerEnd), so that the record stands
// on its own.
// The ledger is locked throughout (see LockedLedger; `waiting` is told of a
// wait).
Status DurableAppend(const LedgerPath& where, std::string_view record,
                     WaitNotice waiting);

}  // namespace store

#endif  // CLIENTS_STORE_DURABLE_APPEND_H_
