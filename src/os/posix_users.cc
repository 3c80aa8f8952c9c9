#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "os/fault_injection.h"
#include "os/features.h"
#include "os/users.h"

namespace os {

std::optional<unsigned> RunningUser() { return ::geteuid(); }

int RunningUserInGroup(unsigned group, bool* member) {
  if (int err = fault::Injected()) return err;
  *member = ::getegid() == group;
  if (*member) return 0;
  // The list may grow between the two calls: ask again until it fits.
  for (;;) {
    int count = ::getgroups(0, nullptr);
    if (count < 0) return errno;
    std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
    count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    if (count < 0 && errno == EINVAL) continue;
    if (count < 0) return errno;
    groups.resize(static_cast<size_t>(count));
    *member = std::find(groups.begin(), groups.end(), group) != groups.end();
    return 0;
  }
}

namespace {

// The name and own group of `user`; `found` is false when the database
// has no entry for them.
int LookUpUser(unsigned user, std::string* name, gid_t* group, bool* found) {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  for (;;) {
    struct passwd entry;
    struct passwd* result = nullptr;
    int err = ::getpwuid_r(user, &entry, buf.data(), buf.size(), &result);
    if (err == ERANGE) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (err != 0) return err;
    *found = result != nullptr;
    if (*found) {
      *name = entry.pw_name;
      *group = entry.pw_gid;
    }
    return 0;
  }
}

#if CLIENTS_HAVE_GETGROUPLIST
// Whether the user `name`, whose own group is `own`, is in `group`.
bool IsListedIn(const std::string& name, gid_t own, gid_t group) {
  std::vector<gid_t> groups(16);
  int count = static_cast<int>(groups.size());
  while (::getgrouplist(name.c_str(), own, groups.data(), &count) < 0) {
    // `count` now says how many there are.
    groups.resize(std::max(static_cast<size_t>(count), groups.size() * 2));
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}
#else
// The same from the group's entry in the group database, which lists its
// members by name.
bool IsListedIn(const std::string& name, gid_t, gid_t group) {
  const struct group* entry = ::getgrgid(group);
  if (entry == nullptr) return false;
  for (char* const* member = entry->gr_mem; *member != nullptr; ++member) {
    if (name == *member) return true;
  }
  return false;
}
#endif

}  // namespace

int UserInGroup(unsigned user, unsigned group, bool* member) {
  if (int err = fault::Injected()) return err;
  *member = false;
  std::string name;
  gid_t own = 0;
  bool found = false;
  if (int err = LookUpUser(user, &name, &own, &found)) return err;
  if (!found) return 0;
  *member = own == group || IsListedIn(name, own, group);
  return 0;
}

std::string UserName(unsigned user) {
  std::string name;
  gid_t own = 0;
  bool found = false;
  if (LookUpUser(user, &name, &own, &found) == 0 && found) return name;
  return "user " + std::to_string(user);
}

}  // namespace os
