#ifndef CLIENTS_OS_ATTRIBUTES_H_
#define CLIENTS_OS_ATTRIBUTES_H_

#include <string>
#include <vector>

// What a file carries besides its contents, owner, group and mode, as far
// as a copy of it keeps it: who else may use it (its access list) and what
// its users wrote on it (their extended attributes). Part of the system
// room: each call returns 0 or an errno value.
namespace os {

struct Attribute {
  std::string name;
  std::string value;

  bool operator==(const Attribute&) const = default;
};
using Attributes = std::vector<Attribute>;

// Reads the attributes of `fd` that a copy keeps: its access list and the
// user's own attributes. Security labels and the like are the system's to
// give each file, and are left out. A file system without extended
// attributes has none to read.
int ReadKeptAttributes(int fd, Attributes* kept);

// Whether `kept` holds an access list that names users or groups beyond
// the file's owner, group and others (one that only repeats the mode
// counts as none).
bool HasExtendedAccessList(const Attributes& kept);

// Gives `fd`, a file this program has just made, the attributes `kept`,
// and exactly the access list among them: an access list that it took
// from its folder is removed when `kept` has none. Setting an access list
// sets the permission bits from it, so the mode is set afterwards.
// On Windows both calls do nothing: a new file keeps the access list it
// takes from its folder.
int SetKeptAttributes(int fd, const Attributes& kept);

}  // namespace os

#endif  // CLIENTS_OS_ATTRIBUTES_H_
