// Linux's access lists and extended attributes; other systems build
// no_attributes.cc instead.
#include <linux/limits.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "os/attributes.h"
#include "os/fault_injection.h"

namespace os {

namespace {

// The POSIX access list, as the kernel keeps it beside the mode.
constexpr const char* kAccessList = "system.posix_acl_access";

bool Kept(std::string_view name) {
  return name == kAccessList || name.starts_with("user.");
}

// The names of the attributes of `fd`, each ended by a NUL.
int ListNames(int fd, std::string* names) {
  if (int err = fault::Injected()) return err;
  // The kernel hands out no longer list, so one call reads it whole, and a
  // name added meanwhile cannot make it fail.
  names->assign(XATTR_LIST_MAX, '\0');
  ssize_t n = ::flistxattr(fd, names->data(), names->size());
  if (n < 0) return errno;
  names->resize(static_cast<size_t>(n));
  return 0;
}

int Get(int fd, const std::string& name, std::string* value) {
  if (int err = fault::Injected()) return err;
  // Nor a longer value.
  value->assign(XATTR_SIZE_MAX, '\0');
  ssize_t n = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
  if (n < 0) return errno;
  value->resize(static_cast<size_t>(n));
  return 0;
}

int Set(int fd, const Attribute& attribute) {
  if (int err = fault::Injected()) return err;
  return ::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(),
                     attribute.value.size(), 0) == 0
             ? 0
             : errno;
}

int RemoveAccessList(int fd) {
  if (int err = fault::Injected()) return err;
  if (::fremovexattr(fd, kAccessList) == 0) return 0;
  // There was none to remove, or the file system has no access lists.
  return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
}

}  // namespace

int ReadKeptAttributes(int fd, Attributes* kept) {
  kept->clear();
  std::string names;
  int err = ListNames(fd, &names);
  if (err == ENOTSUP) return 0;
  if (err != 0) return err;
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    Attribute attribute{names.substr(at, end - at), {}};
    at = end + 1;
    if (!Kept(attribute.name)) continue;
    err = Get(fd, attribute.name, &attribute.value);
    if (err == ENODATA) continue;  // removed since the listing
    if (err != 0) return err;
    kept->push_back(std::move(attribute));
  }
  return 0;
}

bool HasExtendedAccessList(const Attributes& kept) {
  // The kernel's form: a 4-byte version, then entries of 8 bytes, each
  // starting with its tag, little-endian. The owner's (1), the group's (4)
  // and others' (32) entries repeat the mode; a named user (2), a named
  // group (8) or a mask (16) says more.
  constexpr unsigned kNamedUser = 2, kNamedGroup = 8, kMask = 16;
  for (const Attribute& attribute : kept) {
    if (attribute.name != kAccessList) continue;
    const std::string& list = attribute.value;
    for (size_t at = 4; at + 8 <= list.size(); at += 8) {
      unsigned tag = static_cast<unsigned char>(list[at]) |
                     static_cast<unsigned char>(list[at + 1]) << 8;
      if (tag == kNamedUser || tag == kNamedGroup || tag == kMask) return true;
    }
  }
  return false;
}

int SetKeptAttributes(int fd, const Attributes& kept) {
  // The access list last: until it is set, or the one taken from the
  // folder is gone, the file's new mode keeps everyone but its owner out.
  const Attribute* access_list = nullptr;
  for (const Attribute& attribute : kept) {
    if (attribute.name == kAccessList) {
      access_list = &attribute;
    } else if (int err = Set(fd, attribute)) {
      return err;
    }
  }
  return access_list ? Set(fd, *access_list) : RemoveAccessList(fd);
}

}  // namespace os
