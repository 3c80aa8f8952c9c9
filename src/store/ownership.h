#ifndef CLIENTS_STORE_OWNERSHIP_H_
#define CLIENTS_STORE_OWNERSHIP_H_

#include <string>

#include "store/file_io.h"
#include "store/status.h"

// A rewrite puts a new file in the ledger's place. The new file must let
// exactly the people in that the old one did: the same owner, group, mode,
// access list and user attributes. Only root may give a file away, so a
// rewrite by another user makes the new ledger theirs; that is allowed only
// where nobody gains or loses by it.
namespace store {

// Ok when the running user may rewrite `ledger`, open as `fd`, without
// changing who may read or write it:
//  - the new ledger can be given the old one's group (the user is in it),
//    or that group's bits give nothing beyond what others have;
//  - when the new ledger will be this user's rather than the old owner's,
//    the old owner keeps every read and write that the owner's bits gave,
//    through the group (they are in it) or through others' bits, and no
//    access list names further users or groups, which could not be kept
//    as they stand.
// Otherwise refused, naming why: only the ledger's owner, or root, may
// then rewrite it.
Status MayKeepWhoMayUse(int fd, const FileInfo& ledger);

// Gives `fd`, a file this program has just made to take the place of the
// file `like` (open as `like_fd`), that file's owner (where the user may),
// group, access list, user attributes and permissions.
Status CopyWhoMayUse(int fd, const std::string& name, int like_fd,
                     const std::string& like_name, const FileInfo& like);

}  // namespace store

#endif  // CLIENTS_STORE_OWNERSHIP_H_
