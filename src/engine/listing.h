#ifndef CLIENTS_ENGINE_LISTING_H_
#define CLIENTS_ENGINE_LISTING_H_

#include <string_view>

#include "store/file_io.h"
#include "store/status.h"

namespace engine {

// Where a listing goes: the dialogue's standard output, handed down this
// way so that one place writes it and tells when it fails.
class ListingOutput {
 public:
  virtual ~ListingOutput() = default;
  // Writes `data`; false once the output has failed, which its owner has
  // told.
  virtual bool Write(std::string_view data) = 0;
  // Describes the output's file, so that the ledger itself is refused as
  // one; false when it cannot be described.
  virtual bool Describe(store::FileInfo* info) const = 0;
  // How the operator knows it: "standard output".
  virtual const char* name() const = 0;
};

// Writes every line of the ledger to `out`, each ending with a line feed
// (the CR of a CRLF left out), in large blocks: as many bytes as the
// ledger held when the listing began. A missing ledger lists as empty. The
// listing stops where the output fails; the result tells only what failed
// on the ledger's side, an output that is the ledger itself included.
store::Status ListLedger(ListingOutput& out);

// Refuses an output that is the ledger itself, a regular file reached by
// any name (`clients >> Clients.txt`): whatever the dialogue wrote there
// would go into the ledger.
store::Status CheckOutputIsNotTheLedger(const ListingOutput& out);

}  // namespace engine

#endif  // CLIENTS_ENGINE_LISTING_H_
