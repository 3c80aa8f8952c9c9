#ifndef CLIENTS_STORE_LEDGER_PATH_H_
#define CLIENTS_STORE_LEDGER_PATH_H_

#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/status.h"

namespace store {

// Where the ledger is. Clients.txt may be a symbolic link, or a chain of
// them, to a file kept elsewhere: the ledger is then that file, and it is
// rewritten in its own folder (with the scratch file and the lock there),
// so that the link stays a link and keeps leading to the current ledger.
class LedgerPath {
 public:
  // Follows Clients.txt to the end of its links. A link that another user
  // owns in a folder that everyone may write is not followed: it would let
  // that user choose which file a command empties. What is there and is
  // neither a regular file nor a folder (a named pipe, a device) is refused.
  Status Locate();

  // The folder the ledger lives in; "." for the current folder.
  const std::string& folder() const { return folder_; }
  // The ledger's path: "Clients.txt" when it is no link.
  std::string file() const;
  // The scratch file of the ledger's folder.
  std::string scratch() const;
  // Whether the ledger's own name is that of the scratch file.
  bool IsScratch() const;
  // Whether `id` is one of the links on the way to the ledger.
  bool HasLink(const FileId& id) const;

 private:
  std::string folder_ = ".";
  std::string name_;
  std::vector<FileId> links_;
};

enum class Access {
  kRead,
  // For a command that replaces the ledger: it must be a file the running
  // user could change in place. Replacing it by a rename needs only the
  // folder's permission, which would let a user empty a ledger that is
  // not theirs to change, or one made read-only.
  kRewrite,
};

// Finds the ledger and takes its folder's lock: how every command that
// changes the ledger starts.
Status LocateAndLock(LedgerPath* where, FolderLock* lock);

// Opens the ledger for reading (see OpenRegular). A missing ledger is no
// failure: `fd` then stays invalid, and the ledger reads as empty. For a
// rewrite, a ledger that is the scratch file of its folder, or is reached
// through it, is refused: the rewrite would remove it.
Status OpenLedger(const LedgerPath& where, Access access, ScopedFd* fd,
                  FileInfo* info);

}  // namespace store

#endif  // CLIENTS_STORE_LEDGER_PATH_H_
