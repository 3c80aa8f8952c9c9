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

// Whether a new ledger in another group, under the same mode, would let
// that group's members read or write what they could not before.
bool GroupMatters(unsigned mode) {
  return (GroupsBits(mode) & ~OthersBits(mode)) != 0;
}

constexpr const char* kGroupNotKept =
    "is in a group that this user is not in, which a rewrite could not keep: "
    "only a member of it, or root, may rewrite it";
constexpr const char* kOwnerWouldLose =
    "is another user's, who could no longer read or write it after a "
    "rewrite by this user: only its owner, or root, may rewrite it";
constexpr const char* kAccessListNotKept =
    "is another user's and has an access list, which a rewrite by this user "
    "could not keep: only its owner, or root, may rewrite it";

// Sets `keeps` to whether the ledger's owner, no longer its owner after
// the rewrite, can still read and write it as before (root can in any
// case); fails only when the user database cannot be read.
Status OwnerKeepsAccess(const FileInfo& ledger, bool group_kept, bool* keeps) {
  *keeps = true;
  if (ledger.owner == 0) return Status::Ok();
  // The system applies one class of bits to a user who is not the owner:
  // the group's to its members, the others' to everyone else. Where the
  // group is not kept, the owner may or may not be in the new one, so
  // only what both classes grant is sure.
  unsigned kept = OthersBits(ledger.mode) & GroupsBits(ledger.mode);
  if (group_kept) {
    bool member;
    int err = os::UserInGroup(ledger.owner, ledger.group, &member);
    if (err != 0) return Status::Failed(kLedgerFile, err);
    kept = member ? GroupsBits(ledger.mode) : OthersBits(ledger.mode);
  }
  *keeps = (OwnersBits(ledger.mode) & ~kept) == 0;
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
  bool keeps;
  Status s = OwnerKeepsAccess(ledger, in_group, &keeps);
  if (s.ok() && !keeps) s = Status::Refused(kLedgerFile, kOwnerWouldLose);
  return s;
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
