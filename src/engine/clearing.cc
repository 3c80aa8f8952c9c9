#include "engine/clearing.h"

#include "store/replacement.h"

namespace engine {

store::Status ClearLedger(store::WaitNotice waiting) {
  store::Replacement empty;
  store::Status s = empty.Open(waiting);
  if (s.ok()) s = empty.Commit();
  return s;
}

}  // namespace engine
