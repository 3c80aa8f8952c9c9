#ifndef CLIENTS_ENGINE_LISTING_H_
#define CLIENTS_ENGINE_LISTING_H_

#include <optional>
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
};

// The file that a run's output goes to, as the run found it at start-up
// (it cannot change during a run), so that the ledger itself is refused as
// one.
struct OutputFile {
  const char* shown = "standard output";  // how the operator knows it
  std::optional<store::FileInfo> info;    // none when it cannot be described
};

// Writes every line of the ledger to `out`, each ending with a line feed
// (the CR of a CRLF left out), in large blocks: as many bytes as the
// ledger held when the listing began. A missing ledger lists as empty. The
// listing stops where the output fails; the result tells only what failed
// on the ledger's side, an output that is the ledger itself included.
// `file` is what `out` writes to.
store::Status ListLedger(ListingOutput& out, const OutputFile& file);

// Refuses an output that is the ledger itself, a regular file reached by
// any name (`clients >> Clients.txt`): whatever the dialogue wrote there
// would go into the ledger.
store::Status CheckOutputIsNotTheLedger(const OutputFile& file);

}  // namespace engine

#endif  // CLIENTS_ENGINE_LISTING_H_
