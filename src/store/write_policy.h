#ifndef CLIENTS_STORE_WRITE_POLICY_H_
#define CLIENTS_STORE_WRITE_POLICY_H_

#include "store/file_io.h"
#include "store/ledger_path.h"
#include "store/status.h"

// Which ledgers a command may write, and how it opens them: the rules that
// keep one user's command from changing what is not theirs to change.
namespace store {

// Ok when a command may write the ledger `ledger`, opened; refused in a
// folder that everyone may write, unless the file is the running user's
// or the folder owner's, as Linux's protected_regular has it.
Status MayWrite(const LedgerPath& where, const FileInfo& ledger);

// True when the system would let the running user remove `entry` of the
// ledger's folder, or replace it by a rename: in a folder with the sticky
// bit, only the owner of the file or of the folder may.
bool MayRemove(const LedgerPath& where, const FileInfo& entry);

// The refusal of a rewrite whose scratch file, `scratch`, is in the way
// and not this user's to remove (see MayRemove), naming its owner.
Status RefuseForeignScratch(const LedgerPath& where, const FileInfo& scratch);

enum class Access {
  kRead,
  // For an add: a file the running user may write (MayChangeLocked only).
  kAppend,
  // For a command that replaces the ledger: it must be a file the running
  // user could change in place. Replacing it by a rename needs only the
  // folder's permission, which would let a user empty a ledger that is
  // not theirs to change, or one made read-only.
  kRewrite,
};

// Ok when the checks that `access` needs still let the running user
// change the ledger, open as `fd` and locked, as it is now (`info`): the
// owner may have changed its mode, say, while this run waited for the
// lock. What was seen before the lock is no reason by itself.
Status MayChangeLocked(const LedgerPath& where, Access access,
                       const ScopedFd& fd, const FileInfo& info);

// Finds the ledger for a command that changes it, which needs the folder
// it is in.
Status LocateToChange(LedgerPath* where);

// Opens the ledger for reading (and writing, for a rewrite: see
// OpenRegular). A missing ledger is no failure: `fd` then stays invalid, and
// the ledger reads as empty. For a rewrite, a ledger that is the scratch file
// of its folder, or is reached through it, is refused: the rewrite would remove
// it.
Status OpenLedger(const LedgerPath& where, Access access, ScopedFd* fd,
                  FileInfo* info);

}  // namespace store

#endif  // CLIENTS_STORE_WRITE_POLICY_H_
