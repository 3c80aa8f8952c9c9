#ifndef CLIENTS_ENGINE_PAYMENT_RECORD_H_
#define CLIENTS_ENGINE_PAYMENT_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/lookup.h"
#include "store/format.h"
#include "store/ledger_change.h"
#include "store/lock_wait.h"
#include "store/status.h"

namespace engine {

// Records a payment, in the two steps that the new balance is shown
// between, with the ledger locked from the first to the second: so the
// balance is worked out from the ledger as it will be rewritten, and no
// other run's change in the meantime is lost or refuses this one. The
// ledger is rewritten, in one replacement, without the records of the
// client and with one new record for the new balance at its end.
// A rewrite that goes unfinished is undone.
class PaymentRewrite {
 public:
  // Locks the ledger (telling `waiting` of a wait) and copies it without
  // the records of `name`, reading them on the way. Where the ledger
  // locked is the one `looked_up` read, unchanged, what was learnt then
  // is used rather than searched for again: where the copy first changes
  // the ledger, so that the unchanged front is not read a second time.
  store::Status Begin(std::string_view name, const LookedUp* looked_up,
                      store::WaitNotice* waiting);
  // What the locked ledger holds for the client: the old amount.
  const RecordsSeen& found() const { return found_; }
  // Appends the record for `new_balance`, in the fixed rendering, and
  // commits.
  store::Status Finish(double new_balance);

 private:
  std::string name_;
  store::LedgerChange change_;
  store::LedgerEnd copied_;
  RecordsSeen found_;
};

// The two halves of the rewrite. subkill copies the old ledger of `out`
// into it without the records of `name`, reading them on the way into
// `found`: in one pass, so the ledger is read once under the lock.
// `copied` is set to the end of the copy. `first_change` is where the
// copy first changes the ledger, where that is known already.
store::Status subkill(std::string_view name, store::LedgerChange& out,
                      store::LedgerEnd* copied, RecordsSeen* found,
                      std::optional<uint64_t> first_change = {});

// Writes the record of `name` with `new_balance`, in the fixed rendering,
// after the empty line that a copy ending as `copied` lacks.
store::Status subappend(std::string_view name, double new_balance,
                        const store::LedgerEnd& copied,
                        store::LedgerChange& out);

}  // namespace engine

#endif  // CLIENTS_ENGINE_PAYMENT_RECORD_H_
