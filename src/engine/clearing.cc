#include "engine/clearing.h"

#include "store/replacement.h"

namespace engine {

store::Status ClearLedger() {
  store::Replacement empty;
  store::Status s = empty.Open();
  if (s.ok()) s = empty.Commit();
  return s;
}

}  // namespace engine
