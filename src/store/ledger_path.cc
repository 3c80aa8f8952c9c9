#include "store/ledger_path.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

#include "os/users.h"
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

// The names of a link's target in the order the walk takes them, without
// empty ones and ".": "a//./b" -> a, b. A target that ends in a folder
// ("a/", "a/.", "a/..", ".", "/") ends in "." instead, so that the walk
// asks for a folder there, as the system does.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = slash + 1;
  }
  if (path.empty() || path.ends_with('/') || path.ends_with("/.") ||
      path == "." || (!names.empty() && names.back() == "..")) {
    names.push_back(".");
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

// A folder that everyone may write and only owners may delete from, such
// as /tmp.
bool Shared(const FileInfo& folder) {
  constexpr unsigned kOthersMayWrite = 0002;
  return (folder.mode & kStickyBit) && (folder.mode & kOthersMayWrite);
}

// In a shared folder, only what the running user or the folder's owner
// owns may be trusted: anyone else could have put it there.
bool Trusted(const FileInfo& entry, const FileInfo& folder) {
  return !Shared(folder) || entry.owner == os::RunningUser() ||
         entry.owner == folder.owner;
}

}  // namespace

Status LedgerPath::Locate() {
  *this = LedgerPath();
  Status s = StartAt("");
  std::deque<std::string> ahead = {kLedgerFile};
  int links = 0;
  while (s.ok() && !ahead.empty()) {
    std::string name = ahead.front();
    ahead.pop_front();
    std::string path = Join(folder_, name);
    os::Place entry;
    FileInfo info;
    bool exists;
    s = Look(place_, name, path, &entry, &info, &exists);
    if (!s.ok()) return s;
    if (!exists) return Missing(name, ahead);
    if (info.link) {
      s = Follow(path, entry, info, &ahead, &links);
    } else if (ahead.empty()) {
      s = Arrive(name, info);
    } else {
      s = Enter(path, name, std::move(entry), info);
    }
  }
  return s;
}

Status LedgerPath::StartAt(const std::string& root) {
  folder_ = root.empty() ? "." : root;
  Status s = Status::Of(os::OpenStart(root, &place_), FolderName(folder_));
  if (s.ok()) {
    s = Status::Of(os::Inspect(place_, &folder_info_), FolderName(folder_));
  }
  return s;
}

// Nothing is there: a ledger not made yet, or a folder on the way that is
// missing, which the commands that write then fail on.
Status LedgerPath::Missing(const std::string& name,
                           const std::deque<std::string>& ahead) {
  if (ahead.empty()) {
    name_ = name;
    return Status::Ok();
  }
  folder_missing_ = true;
  folder_ = Join(folder_, name);
  for (size_t i = 0; i + 1 < ahead.size(); ++i) {
    folder_ = Join(folder_, ahead[i]);
  }
  name_ = ahead.back();
  return Status::Ok();
}

Status LedgerPath::Follow(const std::string& path, const os::Place& link,
                          const FileInfo& info, std::deque<std::string>* ahead,
                          int* links) {
  if (++*links > kMaxLinks) return Status::Failed(kLedgerFile, ELOOP);
  if (!Trusted(info, folder_info_)) {
    return Status::Refused(path,
                           "a link that another user owns in a shared folder "
                           "is not followed");
  }
  std::string target;
  Status s = Status::Of(os::ReadLink(link, info.size, &target), path);
  if (!s.ok()) return s;
  links_.push_back(info.id);
  std::string root = os::RootOf(target);
  if (!root.empty()) s = StartAt(root);
  std::vector<std::string> names = NamesOf(target.substr(root.size()));
  ahead->insert(ahead->begin(), names.begin(), names.end());
  return s;
}

Status LedgerPath::Enter(const std::string& path, const std::string& name,
                         os::Place folder, const FileInfo& info) {
  if (name == "..") {
    folder_ = Up(folder_);
  } else if (!info.folder) {
    return Status::Failed(kLedgerFile, ENOTDIR);
  } else if (!Trusted(info, folder_info_)) {
    return Status::Refused(path,
                           "a folder that another user owns in a shared "
                           "folder is not entered");
  } else {
    folder_ = path;
  }
  place_ = std::move(folder);
  folder_info_ = info;
  return Status::Ok();
}

// What cannot be a ledger is refused before it is opened: opening a device
// may have effects of its own. (The kind is checked again on what is
// opened, in case it was swapped meanwhile.)
Status LedgerPath::Arrive(const std::string& name, const FileInfo& info) {
  if (info.folder) return Status::Failed(kLedgerFile, EISDIR);
  if (!info.regular) return Status::Refused(kLedgerFile, kNotRegular);
  name_ = name;
  exists_ = true;
  found_ = info;
  return Status::Ok();
}

bool LedgerPath::Trusts(const FileInfo& entry) const {
  return Trusted(entry, folder_info_);
}

std::string LedgerPath::file() const { return Join(folder_, name_); }

std::string LedgerPath::scratch() const { return Join(folder_, kScratchFile); }

bool LedgerPath::IsScratch() const { return name_ == kScratchFile; }

bool LedgerPath::HasLink(const FileId& id) const {
  return std::find(links_.begin(), links_.end(), id) != links_.end();
}

}  // namespace store
