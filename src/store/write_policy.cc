#include "store/write_policy.h"

#include <cerrno>
#include <optional>
#include <string>

#include "os/users.h"
#include "store/format.h"
#include "store/ownership.h"
#include "store/scratch_file.h"

namespace store {

Status MayWrite(const LedgerPath& where, const FileInfo& ledger) {
  if (where.Trusts(ledger)) return Status::Ok();
  return Status::Refused(where.file(),
                         "a file that another user owns in a shared folder "
                         "is not written");
}

Status RefuseForeignScratch(const LedgerPath& where, const FileInfo& scratch) {
  return Status::Refused(where.scratch(),
                         "is another user's (" + os::UserName(scratch.owner) +
                             "), which this user may not remove from a "
                             "shared folder");
}

Status LocateToChange(LedgerPath* where) {
  Status s = where->Locate();
  if (s.ok() && where->folder_missing()) {
    s = Status::Failed(FolderName(where->folder()), ENOENT);
  }
  return s;
}

bool MayRemove(const LedgerPath& where, const FileInfo& entry) {
  std::optional<unsigned> user = os::RunningUser();
  const FileInfo& folder = where.folder_info();
  bool sticky = folder.mode & kStickyBit;
  // Root may remove any file; the system's own rule for everyone else.
  return !sticky || !user || *user == 0 || entry.owner == *user ||
         folder.owner == *user;
}

namespace {

// The system would let the running user replace the ledger by a rename.
Status MayReplace(const LedgerPath& where, const FileInfo& ledger) {
  if (MayRemove(where, ledger)) return Status::Ok();
  return Status::Failed(kLedgerFile, EPERM);
}

// Ok unless `name` of `folder`, known as `shown`, is marked append-only or
// immutable: then it cannot be removed or replaced (nor, for a folder, can
// anything in it), and the rewrite is refused, saying `so`, before it
// begins.
Status CheckMarks(const os::Place& folder, const std::string& name,
                  const std::string& shown, const char* so) {
  int err = os::CheckReplaceableEntry(folder, name);
  // Gone since it was looked at (another run's rewrite renamed its scratch
  // file): nothing is in the way.
  if (err == ENOENT) return Status::Ok();
  if (err == EPERM) {
    return Status::Refused(
        shown,
        std::string("is marked append-only or immutable, ") + "so " + so);
  }
  return Status::Of(err, shown);
}

// Ok when the scratch file left in the ledger's folder, described by
// `scratch`, can be removed before the rewrite and the new one renamed
// away after it; refused otherwise, since the rewrite would fail only
// once under way. One that another run holds is that run's, and will be
// gone once it is done: the rewrite waits for it.
Status MayClearScratch(const LedgerPath& where, const FileInfo& scratch) {
  const std::string shown = where.scratch();
  if (scratch.folder) {
    return Status::Refused(shown, "is a folder, which is left as it is");
  }
  if (!MayRemove(where, scratch) && !IsScratchInUse(where)) {
    return RefuseForeignScratch(where, scratch);
  }
  return CheckMarks(where.place(), kScratchFile, shown, "it cannot be removed");
}

// Ok when a command may replace the ledger, opened on `fd` (or missing). A
// rewrite removes the scratch file of the ledger's folder first, so that
// must be neither the ledger nor a link on the way to it, and must be one
// this user may remove. The ledger must be a file the user could change in
// place and the system would let them replace, without changing who may
// read it; and the folder one they may write in, where the new ledger is
// made, and rename in: otherwise a payment would be refused only after its
// balance was shown.
Status MayRewrite(const LedgerPath& where, const ScopedFd& fd,
                  const FileInfo& info) {
  FileInfo scratch;
  bool scratch_exists;
  Status s = InspectEntry(where.place(), kScratchFile, where.scratch(),
                          &scratch, &scratch_exists);
  if (!s.ok()) return s;
  if (where.IsScratch() || (scratch_exists && where.HasLink(scratch.id))) {
    return Status::Refused(
        kLedgerFile, std::string("leads to the scratch file ") + kScratchFile +
                         ", left as it is");
  }
  if (scratch_exists) s = MayClearScratch(where, scratch);
  if (s.ok() && fd.valid()) {
    s = MayWrite(where, info);
    if (s.ok()) {
      s = Status::Of(os::CheckWritable(where.place(), where.name()),
                     kLedgerFile);
    }
    if (s.ok()) s = Status::Of(os::CheckReplaceable(fd.get()), kLedgerFile);
    if (s.ok()) s = MayReplace(where, info);
    if (s.ok()) s = MayKeepWhoMayUse(fd.get(), info);
  }
  const std::string folder = FolderName(where.folder());
  if (s.ok()) s = Status::Of(os::CheckWritable(where.place(), "."), folder);
  if (s.ok()) {
    s = CheckMarks(where.place(), ".", folder, "no file in it can be replaced");
  }
  return s;
}

}  // namespace

Status MayChangeLocked(const LedgerPath& where, Access access,
                       const ScopedFd& fd, const FileInfo& info) {
  if (access == Access::kRewrite) return MayRewrite(where, fd, info);
  Status s = MayWrite(where, info);
  if (s.ok()) {
    s = Status::Of(os::CheckWritable(where.place(), where.name()), kLedgerFile);
  }
  return s;
}

Status OpenLedger(const LedgerPath& where, Access access, ScopedFd* fd,
                  FileInfo* info) {
  if (where.folder_missing()) {
    if (access == Access::kRead) return Status::Ok();
    return Status::Failed(FolderName(where.folder()), ENOENT);
  }
  // A rewrite opens the ledger for writing too: its lock needs that.
  os::OpenFor mode = access == Access::kRewrite
                         ? os::OpenFor::kReadingAndWriting
                         : os::OpenFor::kReading;
  Status s =
      OpenRegular(where.place(), where.name(), kLedgerFile, mode, fd, info);
  if (s.ok() && access == Access::kRewrite) s = MayRewrite(where, *fd, *info);
  return s;
}

}  // namespace store
