#include "ledger/ledger_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ledger/format.h"

namespace ledger {

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// "a/b" -> "a", "/b" -> "/", "b" -> ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The rule of Linux's protected_symlinks, which may be switched off: in a
// folder that everyone may write and only owners may delete from (such as
// /tmp), follow a link only when it is the running user's or the folder
// owner's.
Status MayFollow(const std::string& link, const struct stat& st) {
  struct stat folder;
  if (::stat(FolderOf(link).c_str(), &folder) != 0) {
    return Status::Failed(FolderName(FolderOf(link)), errno);
  }
  bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  if (!shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid) {
    return Status::Ok();
  }
  return Status::Refused(link,
                         "a link that another user owns in a shared folder "
                         "is not followed");
}

// Reads the target of `link`, whose lstat() is `st`.
Status ReadLink(const std::string& link, const struct stat& st,
                std::string* target) {
  // A link's size is the length of its target; one byte more shows whether
  // it was changed meanwhile to a longer one.
  std::string buf(static_cast<size_t>(st.st_size) + 1, '\0');
  ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n < 0) return Status::Failed(link, errno);
  if (static_cast<size_t>(n) == buf.size()) return Status::Failed(link, EAGAIN);
  *target = buf.substr(0, static_cast<size_t>(n));
  return Status::Ok();
}

}  // namespace

Status LedgerPath::Locate() {
  std::string path = kLedgerFile;
  links_.clear();
  struct stat st;
  bool exists;
  for (int links = 0;; ++links) {
    exists = ::lstat(path.c_str(), &st) == 0;
    // A missing ledger, or a link to a file not made yet: an empty ledger.
    if (!exists && errno != ENOENT) return Status::Failed(path, errno);
    if (!exists || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return Status::Failed(kLedgerFile, ELOOP);
    Status s = MayFollow(path, st);
    std::string target;
    if (s.ok()) s = ReadLink(path, st, &target);
    if (!s.ok()) return s;
    links_.push_back(
        {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    path = target.starts_with('/') ? target : Join(FolderOf(path), target);
  }
  folder_ = FolderOf(path);
  name_ = NameOf(path);
  // What cannot be a ledger is refused before it is opened: opening a
  // device may have effects of its own. (The kind is checked again on what
  // is opened, in case it was swapped meanwhile.) A folder is left to fail
  // as "Is a directory"; an empty name comes from a link to "folder/".
  if (name_.empty() ||
      (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    return Status::Refused(kLedgerFile, kNotRegular);
  }
  return Status::Ok();
}

std::string LedgerPath::file() const { return Join(folder_, name_); }

std::string LedgerPath::scratch() const { return Join(folder_, kScratchFile); }

bool LedgerPath::IsScratch() const { return name_ == kScratchFile; }

bool LedgerPath::HasLink(const FileId& id) const {
  return std::find(links_.begin(), links_.end(), id) != links_.end();
}

Status LocateAndLock(LedgerPath* where, FolderLock* lock) {
  Status s = where->Locate();
  if (s.ok()) s = lock->Acquire(where->folder());
  return s;
}

namespace {

// A rewrite removes the scratch file of the ledger's folder first, so it
// must be neither the ledger nor a link on the way to it.
Status RefuseScratchLedger(const LedgerPath& where) {
  FileInfo scratch;
  bool exists;
  Status s = InspectPath(where.scratch(), &scratch, &exists);
  if (!s.ok()) return s;
  if (where.IsScratch() || (exists && where.HasLink(scratch.id))) {
    return Status::Refused(
        kLedgerFile, std::string("leads to the scratch file ") + kScratchFile +
                         ", left as it is");
  }
  return Status::Ok();
}

}  // namespace

Status OpenLedger(const LedgerPath& where, Access access, ScopedFd* fd,
                  FileInfo* info) {
  Status s;
  if (access == Access::kRewrite) s = RefuseScratchLedger(where);
  if (s.ok()) s = OpenRegular(where.file(), kLedgerFile, O_RDONLY, fd, info);
  if (s.ok() && fd->valid() && access == Access::kRewrite) {
    s = CheckWritable(where.file(), kLedgerFile);
  }
  return s;
}

}  // namespace ledger
