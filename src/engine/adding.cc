#include "engine/adding.h"

#include "store/durable_append.h"
#include "store/file_io.h"
#include "store/format.h"
#include "store/ledger_path.h"
#include "store/write_policy.h"

namespace engine {

store::Status AddRecord(std::string_view name, double debt,
                        store::WaitNotice waiting) {
  store::LedgerPath where;
  store::Status s = store::LocateToChange(&where);
  if (s.ok()) {
    s = store::DurableAppend(
        where, store::RecordText(name, store::DefaultRendering(debt)), waiting);
  }
  return s;
}

}  // namespace engine
