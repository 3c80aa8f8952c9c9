#include "store/ledger_path.h"

#include <algorithm>
#include <cerrno>
#include <deque>

#include "store/format.h"

namespace store {

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// "a/b" -> "a", "/b" -> "/", "b" -> ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash of a root ("/", "C:/") stays: it is the folder's name.
  if (slash + 1 == os::RootOf(path).size()) return path.substr(0, slash + 1);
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

// The names of a path, without the empty ones and ".": "a//./b/" -> a, b.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = slash + 1;
  }
  return names;
}

// The folder above `path`, a path that holds no link.
std::string Up(const std::string& path) {
  if (path == os::RootOf(path)) return path;
  if (path == ".") return "..";
  if (NameOf(path) == "..") return path + "/..";
  return FolderOf(path);
}

// The rule of Linux's protected_symlinks, which may be switched off: in a
// folder that everyone may write and only owners may delete from (such as
// /tmp), follow a link only when it is the running user's or the folder
// owner's.
Status MayFollow(const std::string& link, const FileInfo& info) {
  constexpr unsigned kOthersMayWrite = 0002;
  constexpr unsigned kOwnersAloneDelete = 01000;  // the sticky bit
  FileInfo folder;
  int err = os::InspectTarget(FolderOf(link), &folder);
  if (err != 0) return Status::Failed(FolderName(FolderOf(link)), err);
  bool shared =
      (folder.mode & kOwnersAloneDelete) && (folder.mode & kOthersMayWrite);
  if (!shared || info.owner == os::RunningUser() ||
      info.owner == folder.owner) {
    return Status::Ok();
  }
  return Status::Refused(link,
                         "a link that another user owns in a shared folder "
                         "is not followed");
}

}  // namespace

Status LedgerPath::Locate() {
  links_.clear();
  // Each name on the way is looked at in turn, so that a link met anywhere
  // (a folder on the way included) is checked before it is followed.
  // `resolved` holds no link, so ".." can be taken from it as text.
  std::string resolved = ".";
  std::deque<std::string> ahead = {kLedgerFile};
  bool ends_in_slash = false;  // a link to "name/": a folder is meant
  FileInfo info;
  bool exists = true;
  int links = 0;
  while (!ahead.empty()) {
    std::string name = ahead.front();
    ahead.pop_front();
    if (name == "..") {
      resolved = Up(resolved);
      continue;
    }
    std::string path = Join(resolved, name);
    int err = os::InspectPath(path, &info);
    exists = err == 0;
    if (!exists) {
      if (err != ENOENT) return Status::Failed(path, err);
      // A file not made yet (or a missing folder, which fails later).
      for (const std::string& rest : ahead) path = Join(path, rest);
      resolved = path;
      break;
    }
    if (!info.link) {
      resolved = path;
      continue;
    }
    if (++links > kMaxLinks) return Status::Failed(kLedgerFile, ELOOP);
    Status s = MayFollow(path, info);
    std::string target;
    if (s.ok()) s = Status::Of(os::ReadLink(path, info.size, &target), path);
    if (!s.ok()) return s;
    links_.push_back(info.id);
    if (ahead.empty()) ends_in_slash = target.ends_with('/');
    std::string root = os::RootOf(target);
    if (!root.empty()) resolved = root;
    std::vector<std::string> names = NamesOf(target.substr(root.size()));
    ahead.insert(ahead.begin(), names.begin(), names.end());
  }
  folder_ = FolderOf(resolved);
  name_ = NameOf(resolved);
  // What cannot be a ledger is refused before it is opened: opening a
  // device may have effects of its own. (The kind is checked again on what
  // is opened, in case it was swapped meanwhile.) A folder is left to fail
  // as "Is a directory".
  bool special = exists ? !info.regular && !info.folder : ends_in_slash;
  if (special) return Status::Refused(kLedgerFile, kNotRegular);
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

// Whether a command may replace the ledger, opened or missing as `exists`
// says. A rewrite removes the scratch file of the ledger's folder first, so
// that must be neither the ledger nor a link on the way to it. The ledger
// must be a file the user could change in place, and the folder one they
// may write in, where the new ledger is made: otherwise a payment would be
// refused only after its balance was shown.
Status MayRewrite(const LedgerPath& where, bool exists) {
  FileInfo scratch;
  bool scratch_exists;
  Status s = InspectPath(where.scratch(), &scratch, &scratch_exists);
  if (!s.ok()) return s;
  if (where.IsScratch() || (scratch_exists && where.HasLink(scratch.id))) {
    return Status::Refused(
        kLedgerFile, std::string("leads to the scratch file ") + kScratchFile +
                         ", left as it is");
  }
  if (exists) s = CheckWritable(where.file(), kLedgerFile);
  if (s.ok()) s = CheckWritable(where.folder(), FolderName(where.folder()));
  return s;
}

}  // namespace

Status OpenLedger(const LedgerPath& where, Access access, ScopedFd* fd,
                  FileInfo* info) {
  Status s =
      OpenRegular(where.file(), kLedgerFile, os::OpenFor::kReading, fd, info);
  if (s.ok() && access == Access::kRewrite) s = MayRewrite(where, fd->valid());
  return s;
}

}  // namespace store
