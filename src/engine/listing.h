#ifndef CLIENTS_ENGINE_LISTING_H_
#define CLIENTS_ENGINE_LISTING_H_

#include "store/status.h"

namespace engine {

// Writes every line of the ledger to the descriptor `out_fd`, each ending
// with a line feed (the CR of a CRLF left out), in large blocks: as many
// bytes as the ledger held when the listing began. A missing ledger lists
// as empty. A failed write names the output `out_name`, and sets
// `output_failed`, so that the caller can tell it from a failure of the
// ledger. An output that is the ledger itself is refused.
store::Status ListLedger(int out_fd, const char* out_name, bool* output_failed);

// Refuses an output `out_fd` that is the ledger itself, a regular file
// reached by any name (`clients >> Clients.txt`): whatever the dialogue
// wrote there would go into the ledger.
store::Status CheckOutputIsNotTheLedger(int out_fd, const char* out_name);

}  // namespace engine

#endif  // CLIENTS_ENGINE_LISTING_H_
