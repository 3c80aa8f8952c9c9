#ifndef CLIENTS_STORE_SCRATCH_FILE_H_
#define CLIENTS_STORE_SCRATCH_FILE_H_

#include <string>

#include "os/files.h"
#include "os/undo_list.h"
#include "store/file_io.h"
#include "store/ledger_path.h"
#include "store/lock_wait.h"
#include "store/status.h"

namespace store {

// The scratch file of the ledger's folder, temp.txt, in which a rewrite
// writes the new ledger. Ledgers linked into one folder share that name,
// so runs keep out of each other's scratch files by its lock:
//  - a run makes temp.txt only with O_EXCL, takes its lock at once, and
//    goes on only once the name is seen to lead to the file it locked;
//  - it holds that lock until the file is renamed over the ledger (where
//    the lock, on the same byte, is then the new ledger's) or removed;
//  - no run removes or renames a temp.txt whose lock it does not hold: one
//    that another run holds is waited for, and one whose lock is free is a
//    leftover of a run that ended mid-way, removed under its lock.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // Gives the lock back: the change's undo list has removed the file by
  // then, unless it was renamed over the ledger.
  ~ScratchFile() { Release(); }

  // Makes temp.txt in the folder of `where` (which must outlive this),
  // empty and open for writing, only its owner let in, and takes its lock.
  // A temp.txt already there is waited for while another run holds it
  // (`wait` tells of it), and is otherwise removed first, its contents
  // gone; one that this user may not remove (another user's, in a shared
  // folder) refuses the rewrite. A second name of the ledger, `ledger`,
  // which this run has locked, is removed at once. The file made is noted
  // in `undo` as soon as it is this run's.
  Status Make(const LedgerPath& where, const FileId& ledger, LockWait& wait,
              os::UndoList& undo);
  int fd() const { return fd_.get(); }
  const std::string& shown() const { return shown_; }
  // Puts the file in the place of the ledger `name` of the folder, in one
  // rename, where temp.txt still leads to it. Signals are held from the
  // rename until the file is out of the undo list: temp.txt is then no
  // longer this run's name.
  Status RenameOver(const std::string& name);
  // Gives the lock back and closes the file, which by then is the ledger:
  // its data was synced before the rename, so the close has nothing left
  // to report.
  void Release();

 private:
  Status TryCreate(bool* made);
  Status Claim(bool* made);
  Status ClearLeftover(LockWait& wait, int* removed);
  Status ClearUnlocked(const FileInfo& found, int fd, LockWait& wait,
                       int* removed);
  Status RemoveLeftover(const FileInfo& found, int* removed);
  Status CheckStillOurs() const;

  const LedgerPath* where_ = nullptr;
  FileId ledger_;
  os::UndoList* undo_ = nullptr;
  std::string shown_;
  ScopedFd fd_;
  os::LedgerLock lock_;
};

// Whether another run holds the lock of the scratch file now in the
// ledger's folder: a rewrite would wait for it rather than remove it. A
// scratch file that cannot be opened, or is not there, is held by none.
bool IsScratchInUse(const LedgerPath& where);

}  // namespace store

#endif  // CLIENTS_STORE_SCRATCH_FILE_H_
