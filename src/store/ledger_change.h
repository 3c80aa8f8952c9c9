#ifndef CLIENTS_STORE_LEDGER_CHANGE_H_
#define CLIENTS_STORE_LEDGER_CHANGE_H_

// Every change to the ledger ("A", "C", "D", "P") is one LedgerChange, and
// follows one protocol:
//
//   1. Begin: find the ledger, open it (made empty where it is missing, so
//      that there is a file to lock), take its lock, and check, on the
//      ledger as locked, that this user may make the change. A rewrite
//      then makes the scratch file, temp.txt, and takes its lock too.
//   2. The new bytes: appended to the ledger (an add), or written to the
//      scratch file (a rewrite).
//   3. Commit: the appended bytes synced; or the scratch file synced and
//      renamed over the ledger, then the folder synced.
//   4. Let go: the change gives back every lock as it goes.
//
// Invariant: whatever the change has done to the file system and not yet
// committed stands in its one undo list (os::UndoList), in the order done:
// a ledger made for the lock, bytes appended, a scratch file made. A change
// that fails, or goes before its commit, undoes that list backwards, and
// so does a signal that ends the run meanwhile: the same routine over the
// same list. What the operator is told follows from it: everything undone,
// not done; appended bytes that could not be taken back, perhaps done; the
// rename made and only the folder's sync failed, done but may not last.
// No run removes or renames a file whose lock it does not hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/files.h"
#include "os/undo_list.h"
#include "store/file_io.h"
#include "store/file_writer.h"
#include "store/ledger_path.h"
#include "store/lock_wait.h"
#include "store/locked_ledger.h"
#include "store/scratch_file.h"
#include "store/status.h"

namespace store {

// The part of the new ledger that a rewrite found unchanged at the old
// one's start and made share the old one's blocks.
struct ClonedFront {
  uint64_t length = 0;
  // Its last few bytes (up to LedgerEnd::kBytes), for what follows it.
  std::string end;
  // Whether it ends a line: otherwise the copy goes on in the middle of one.
  bool ends_line() const { return end.empty() || end.back() == '\n'; }
};

class LedgerChange {
 public:
  LedgerChange() = default;
  LedgerChange(const LedgerChange&) = delete;
  LedgerChange& operator=(const LedgerChange&) = delete;
  // Undoes what was not committed.
  ~LedgerChange();

  // An add: step 1, for appending (`waiting` is told of a wait).
  Status BeginAppend(WaitNotice* waiting);
  // Steps 2 and 3 of an add: `record`, after the line feeds that a ledger
  // left without its empty last line needs (see LedgerEnd), lands whole
  // and durable, or not at all (but where it cannot be taken back).
  Status Append(std::string_view record);

  // A rewrite: step 1, with the scratch file made with the ledger's owner,
  // group, permissions, access list and user attributes.
  Status BeginRewrite(WaitNotice* waiting);
  // The ledger as opened: the old contents.
  int old_ledger() const { return ledger_.fd(); }
  // The ledger as it was once locked.
  const FileInfo& ledger_info() const { return ledger_.info(); }
  // Where the file system shares blocks between files, makes the new
  // ledger start with the old one's front, up to the first byte that a
  // copy without the records whose key line is `key` changes (see
  // FindFirstChange), in whole blocks; the old ledger is then read, and
  // the new one written, from the end of that front on. Elsewhere nothing
  // is done, and `front` is empty: the copy starts at the beginning.
  // `known_change` is that first change where it is known already (the
  // ledger was searched before it was locked, and is unchanged since): it
  // is then not searched for again.
  Status CloneUnchangedFront(const std::string& key,
                             std::optional<uint64_t> known_change,
                             ClonedFront* front);
  Status Write(std::string_view data) { return writer_->Append(data); }
  // Step 3 of a rewrite. The rename is refused when the ledger's path no
  // longer leads to the file that was locked, or when that file was
  // written to since it was locked.
  Status Commit();

 private:
  Status Fail(const Status& failure);
  Status CloneFront(uint64_t length, bool* refused);
  Status GoOnAfter(uint64_t length, ClonedFront* front);
  Status WriteOut();
  Status CheckStillTheLedger() const;
  Status CheckUnchanged() const;

  LedgerPath where_;
  // Declared early, so that they go late: the scratch file after the
  // change has undone its list (and so removed it), the ledger after that.
  LockedLedger ledger_;
  ScratchFile scratch_;
  os::UndoList undo_;
  // Committed, or undone: nothing is left to undo.
  bool finished_ = false;
  os::WriteProgress appended_;
  std::optional<FileWriter> writer_;
};

}  // namespace store

#endif  // CLIENTS_STORE_LEDGER_CHANGE_H_
