#include "engine/adding.h"

#include <string>

#include "store/file_io.h"
#include "store/format.h"
#include "store/ledger_change.h"

namespace engine {

store::Status AddRecord(std::string_view name, double debt,
                        store::WaitNotice* waiting) {
  // Made before any file is touched: memory that runs out leaves nothing
  // to undo.
  const std::string record =
      store::RecordText(name, store::DefaultRendering(debt));
  store::LedgerChange add;
  store::Status s = add.BeginAppend(waiting);
  if (s.ok()) s = add.Append(record);
  return s;
}

}  // namespace engine
