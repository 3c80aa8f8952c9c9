#ifndef CLIENTS_STORE_LOCKED_LEDGER_H_
#define CLIENTS_STORE_LOCKED_LEDGER_H_

#include "os/files.h"
#include "os/undo_list.h"
#include "store/file_io.h"
#include "store/ledger_path.h"
#include "store/lock_wait.h"
#include "store/status.h"

namespace store {

// The ledger, open and locked for a command that changes it ("A", "C",
// "D", "P"): no other run changes it until this one lets go. A ledger that
// is not there yet is made, empty, so that there is a file to lock; the
// commands that write create it anyway.
class LockedLedger {
 public:
  enum class Use {
    kAppend,   // open for appending
    kRewrite,  // open for reading and writing, to be replaced (see Access)
  };

  // Opens the ledger that `where` found, after the checks that `use`
  // needs, and takes its lock: at once where it is free; where another run
  // holds it, or is handing it over to a new ledger, once that run is
  // done, telling `wait` of it. Should the ledger's name lead to another
  // file once the lock is taken (the run that held it replaced the
  // ledger), that one is opened and locked instead. The checks are made
  // again on the ledger as locked. A ledger made here is noted in `undo`
  // while it is this run's alone; on failure it is removed again.
  Status Open(const LedgerPath& where, Use use, LockWait& wait,
              os::UndoList& undo);

  int fd() const { return fd_.get(); }
  // The ledger as it was once locked.
  const FileInfo& info() const { return info_; }
  // Whether Open() made the ledger.
  bool created() const { return created_; }
  // Before the undo list is undone: a ledger made here is removed only
  // under its lock (taken here if need be), unless the file system takes no
  // lock at all; where another run holds it, it is that run's, and stays.
  void BeforeUndo();
  // From here on a ledger that Open() made stays, whatever comes.
  void Keep() { ForgetMadeLedger(); }
  // Gives the lock back and closes the ledger.
  void Close();

 private:
  Status OpenOrCreate(const LedgerPath& where, Use use);
  Status Create(const LedgerPath& where, Use use, bool* raced);
  Status Lock(LockWait& wait);
  Status CheckStillTheLedger(const LedgerPath& where, bool* same);
  Status FindHandOver(const LedgerPath& where, ScopedFd* scratch);
  Status NoteMadeLedger(const LedgerPath& where);
  void ForgetMadeLedger();
  void UndoMadeLedger();

  ScopedFd fd_;
  FileInfo info_;
  bool created_ = false;
  bool locked_ = false;
  // The change's undo list, from Open() on, and whether it holds the
  // ledger made here.
  os::UndoList* undo_ = nullptr;
  bool noted_ = false;
  os::LedgerLock lock_;
};

// Ok when the file system takes the ledger's lock at all, asked on the
// ledger open as `fd` (for reading and writing), or on an empty one made
// for the question and removed again when `fd` is invalid. A lock that
// another run holds is fine: the command will wait for it. So a payment is
// refused before its question where its rewrite could not lock the ledger.
Status CheckLockable(const LedgerPath& where, int fd);

}  // namespace store

#endif  // CLIENTS_STORE_LOCKED_LEDGER_H_
