#ifndef CLIENTS_LEDGER_REPLACEMENT_H_
#define CLIENTS_LEDGER_REPLACEMENT_H_

#include <optional>
#include <string_view>

#include "ledger/file_io.h"
#include "ledger/status.h"

namespace ledger {

// Rewrites the ledger as a whole. The new contents go to the scratch file,
// which then takes the ledger's place in a single rename, so that at every
// instant the ledger holds either its old or its new contents, whole.
// Until Commit() succeeds the ledger is untouched; a Replacement dropped
// before that removes its scratch file.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  // Creates the scratch file afresh; one left over from an earlier run is
  // removed first, so nothing is ever written through a link it may be.
  Status Open();
  Status Write(std::string_view data) { return writer_->Append(data); }
  // Writes out and syncs the scratch file, renames it over the ledger and
  // syncs the folder. A failure of that last step comes back with
  // changed() set: the ledger was replaced but may not survive a power cut.
  Status Commit();

 private:
  Status WriteOut();

  ScopedFd fd_;
  std::optional<FileWriter> writer_;
  bool created_ = false;
  bool renamed_ = false;
};

}  // namespace ledger

#endif  // CLIENTS_LEDGER_REPLACEMENT_H_
