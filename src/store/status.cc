/*
 * Renders a failure as "file: reason", where a refusal's own reason takes the place of the
 * system's message.
 */
#include "store/status.h"

#include <cstring>

namespace store {

std::string Status::ToString() const {
  if (ok()) return "ok";
  return file_ + ": " + (reason_.empty() ? std::strerror(err_) : reason_);
}

}  // namespace store
