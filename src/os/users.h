#ifndef CLIENTS_OS_USERS_H_
#define CLIENTS_OS_USERS_H_

#include <optional>
#include <string>

// Who the program runs as, and who belongs to which group, for the rules
// that keep a rewrite from changing who may read the ledger. Each call
// returns 0 or an errno value.
namespace os {

// The user the program runs as; none where the system has no user ids
// (Windows): the rules that ask for one do not apply there.
std::optional<unsigned> RunningUser();

// Whether the running program may give a file of its own the group
// `group`: its effective group, or one of its supplementary groups.
int RunningUserInGroup(unsigned group, bool* member);

// Whether the user `user` is a member of `group`, by the user and group
// database: the user's own group, or a group that lists them. A user with
// no entry there is no member of any.
int UserInGroup(unsigned user, unsigned group, bool* member);

// How the operator knows the user `user`: their name, or "user N" where
// the user database has none.
std::string UserName(unsigned user);

}  // namespace os

#endif  // CLIENTS_OS_USERS_H_
