#include "store/ownership.h"

#include <cerrno>
#include <optional>

#include "os/attributes.h"
#include "os/users.h"
#include "store/format.h"

namespace store {

namespace {

constexpr unsigned kReadWrite = 06;

unsigned OwnersBits(unsigned mode) { return (mode >> 6) & kReadWrite; }
unsigned GroupsBits(unsigned mode) { return (mode >> 3) & kReadWrite; }
unsigned OthersBits(unsigned mode) { return mode & kReadWrite; }

// Whether a new ledger in another group, under the same mode, would give
// that group's members other rights than the old one gave its members:
// only where the group's bits say what the others' say does the group
// not matter.
bool GroupMatters(unsigned mode) {
  return GroupsBits(mode) != OthersBits(mode);
}

constexpr const char* kGroupNotKept =
    "is in a group that this user is not in, which a rewrite could not keep: "
    "only a member of it, or root, may rewrite it";
constexpr const char* kOwnerWouldLose =
    "is another user's, who could no longer read or write it after a "
    "rewrite by this user: only its owner, or root, may rewrite it";
constexpr const char* kUserWouldGain =
    "is another user's, and a rewrite would make it this user's, with its "
    "owner's rights, which this user does not have now: only its owner, or "
    "root, may rewrite it";
constexpr const char* kAccessListNotKept =
    "is another user's and has an access list, which a rewrite by this user "
    "could not keep: only its owner, or root, may rewrite it";

// A rewrite by a user who is not the owner makes the new ledger theirs,
// with the old mode: the owner's bits then apply to this user, and the
// old owner gets what the group's or the others' bits give. Only where
// both keep exactly what they had does nobody gain or lose; everyone else
// keeps the group's or the others' bits, the group being kept or not
// mattering (see GroupMatters). Root keeps its access in any case.
Status OwnerAndUserKeepAccess(const FileInfo& ledger, bool in_group) {
  const unsigned owners = OwnersBits(ledger.mode);
  const unsigned user_had =
      in_group ? GroupsBits(ledger.mode) : OthersBits(ledger.mode);
  if (owners != user_had) return Status::Refused(kLedgerFile, kUserWouldGain);
  if (ledger.owner == 0) return Status::Ok();
  // Where the group is not kept it says what the others' bits say.
  bool member = false;
  if (in_group) {
    int err = os::UserInGroup(ledger.owner, ledger.group, &member);
    if (err != 0) return Status::Failed(kLedgerFile, err);
  }
  const unsigned owner_gets =
      member ? GroupsBits(ledger.mode) : OthersBits(ledger.mode);
  if (owners != owner_gets) {
    return Status::Refused(kLedgerFile, kOwnerWouldLose);
  }
  return Status::Ok();
}

}  // namespace

Status MayKeepWhoMayUse(int fd, const FileInfo& ledger) {
  std::optional<unsigned> user = os::RunningUser();
  // Root gives the new ledger the old owner; Windows keeps no owners here.
  if (!user || *user == 0) return Status::Ok();
  bool in_group;
  if (int err = os::RunningUserInGroup(ledger.group, &in_group)) {
    return Status::Failed(kLedgerFile, err);
  }
  if (!in_group && GroupMatters(ledger.mode)) {
    return Status::Refused(kLedgerFile, kGroupNotKept);
  }
  if (ledger.owner == *user) return Status::Ok();
  os::Attributes kept;
  if (int err = os::ReadKeptAttributes(fd, &kept)) {
    return Status::Failed(kLedgerFile, err);
  }
  if (os::HasExtendedAccessList(kept)) {
    return Status::Refused(kLedgerFile, kAccessListNotKept);
  }
  return OwnerAndUserKeepAccess(ledger, in_group);
}

// The owner goes over where the system lets it (root), the group where
// the user is in it. An access list that cannot be kept refuses the
// rewrite: the new file would let more or other people in than the old
// one did. It is set once the owner and group are the old ones, so that its
// entries for the file's owner and group never apply to others meanwhile,
// and before the mode: setting it sets the permission bits from it, and may
// drop the set-group-ID bit, while the old mode set afterwards changes its
// owner, mask and other entries only to what they already are.
Status CopyWhoMayUse(int fd, const std::string& name, int like_fd,
                     const std::string& like_name, const FileInfo& like) {
  os::Attributes kept;
  if (int err = os::ReadKeptAttributes(like_fd, &kept)) {
    return Status::Failed(like_name, err);
  }
  int err = os::SetOwner(fd, like.owner, like.group);
  if (err == EPERM) err = os::SetGroup(fd, like.group);
  // A group that cannot be kept is passed over only where it gives its
  // members nothing beyond what everyone has (MayKeepWhoMayUse checked).
  if (err == EPERM && GroupMatters(like.mode)) {
    return Status::Refused(like_name, kGroupNotKept);
  }
  if (err == EPERM) err = 0;
  if (err == 0) err = os::SetKeptAttributes(fd, kept);
  if (err == 0) err = os::SetPermissions(fd, like.mode);
  return Status::Of(err, name);
}

}  // namespace store
