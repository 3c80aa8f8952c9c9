#ifndef CLIENTS_TESTS_OWNERS_H_
#define CLIENTS_TESTS_OWNERS_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

// Who owns a file and who may use it: its owner, group, mode and access
// list, as the tests set and compare them.
namespace testing_clients {

struct Owner {
  unsigned user;
  unsigned group;
  unsigned mode;

  bool operator==(const Owner&) const = default;
};

inline void PrintTo(const Owner& o, std::ostream* out) {
  *out << o.user << ":" << o.group << " " << std::oct << o.mode;
}

inline Owner OwnerOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777u};
}

inline void SetOwner(const std::string& path, const Owner& o) {
  ASSERT_EQ(chown(path.c_str(), o.user, o.group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), o.mode), 0) << path;
}

inline constexpr const char* kAccessList = "system.posix_acl_access";

// What `command` prints; it must succeed.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << command;
    return out;
  }
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// The access list of `path` as getfacl shows it: with the owner, the group
// and the set-ID bits, and the permission bits as its entries for the
// owner, the mask or group, and others.
inline std::string AccessListOf(const std::string& path) {
  return Output("getfacl -n -p '" + path + "'");
}

// Adds setfacl's `entries` ("u:65534:rw,m::rw") to the access list of
// `path`, a folder's default list with "-d".
inline void GiveAccessList(const std::string& path,
                           const std::string& entries) {
  Output("setfacl -m " + entries + " '" + path + "'");
}

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_OWNERS_H_
