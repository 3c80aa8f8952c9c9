/*
 * Empties the ledger by beginning a rewrite and committing it with nothing written.
 */
#include "engine/clearing.h"

#include "store/ledger_change.h"

namespace engine {

store::Status ClearLedger(store::WaitNotice* waiting) {
  store::LedgerChange empty;
  store::Status s = empty.BeginRewrite(waiting);
  if (s.ok()) s = empty.Commit();
  return s;
}

}  // namespace engine
