#ifndef CLIENTS_STORE_REPLACEMENT_H_
#define CLIENTS_STORE_REPLACEMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/signals.h"
#include "store/file_io.h"
#include "store/file_writer.h"
#include "store/ledger_path.h"
#include "store/locked_ledger.h"
#include "store/scratch_file.h"
#include "store/status.h"

namespace store {

// The part of the new ledger that a Replacement found unchanged at the old
// one's start and made share the old one's blocks.
struct ClonedFront {
  uint64_t length = 0;
  // Its last few bytes (up to LedgerEnd::kBytes), for what follows it.
  std::string end;
  // Whether it ends a line: otherwise the copy goes on in the middle of one.
  bool ends_line() const { return end.empty() || end.back() == '\n'; }
};

// Rewrites the ledger as a whole. The new contents go to the scratch file
// in the ledger's folder (see ScratchFile), which then takes the ledger's
// place in a single rename, so that at every instant the ledger holds
// either its old or its new contents, whole. Until Commit() succeeds the
// ledger is untouched; a Replacement dropped before that removes its
// scratch file (and a ledger it made, see LockedLedger), and so does a
// signal that ends the run meanwhile. The ledger stays locked until the
// Replacement goes, and the scratch file, which becomes the new ledger,
// from its making until just after the rename; where a rename cannot
// replace an open file (Windows), the old ledger is let go just before the
// rename instead, and runs waiting for it then wait for the new one.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  // Finds the ledger, opens and locks it (see LockedLedger; `waiting` is
  // told of a wait), then makes the scratch file afresh (see ScratchFile),
  // with the ledger's owner, group, permissions, access list and user
  // attributes.
  Status Open(WaitNotice waiting);
  // The ledger as opened: the old contents.
  int old_ledger() const { return ledger_.fd(); }
  // Where the file system shares blocks between files, makes the new
  // ledger start with the old one's front, up to the first byte that a
  // copy without the records whose key line is `key` changes (see
  // FindFirstChange), in whole blocks; the old ledger is then read, and
  // the new one written, from the end of that front on. Elsewhere nothing
  // is done, and `front` is empty: the copy starts at the beginning.
  Status CloneUnchangedFront(const std::string& key, ClonedFront* front);
  Status Write(std::string_view data) { return writer_->Append(data); }
  // Writes out and syncs the scratch file, renames it over the ledger and
  // syncs the folder. The rename is refused when the ledger's path no
  // longer leads to the file that was opened, or when that file was
  // written to since it was opened. A failure of the last step
  // comes back done_but_not_durable(): the ledger was replaced but may not
  // survive a power cut.
  Status Commit();

 private:
  Status CloneFront(uint64_t length, bool* refused);
  Status GoOnAfter(uint64_t length, ClonedFront* front);
  Status CopyLedgersAccess();
  Status WriteOut();
  Status CheckStillTheLedger() const;
  Status CheckUnchanged() const;

  LedgerPath where_;
  // Declared early, so that it goes late: after the scratch file.
  LockedLedger ledger_;
  bool committed_ = false;
  ScratchFile scratch_;
  std::optional<FileWriter> writer_;
};

}  // namespace store

#endif  // CLIENTS_STORE_REPLACEMENT_H_
