// Windows has no user or group ids: RunningUser() says so, and the rules
// that would ask the calls below do not apply.
#include "os/users.h"

namespace os {

std::optional<unsigned> RunningUser() { return std::nullopt; }

int RunningUserInGroup(unsigned, bool* member) {
  *member = false;
  return 0;
}

int UserInGroup(unsigned, unsigned, bool* member) {
  *member = false;
  return 0;
}

std::string UserName(unsigned user) { return "user " + std::to_string(user); }

}  // namespace os
