// Where the system keeps access lists and attributes in ways of its own
// (Windows, and Unix systems other than Linux): none is copied. A new
// Windows file takes the access list of the folder it is made in, which is
// how a Windows ledger has always been kept.
#include "os/attributes.h"
#include "os/fault_injection.h"

namespace os {

int ReadKeptAttributes(int, Attributes* kept) {
  if (int err = fault::Injected()) return err;
  kept->clear();
  return 0;
}

bool HasExtendedAccessList(const Attributes&) { return false; }

int SetKeptAttributes(int, const Attributes&) {
  if (int err = fault::Injected()) return err;
  return 0;
}

}  // namespace os
