#ifndef CLIENTS_ENGINE_PAYMENT_RECORD_H_
#define CLIENTS_ENGINE_PAYMENT_RECORD_H_

#include <string_view>

#include "engine/lookup.h"
#include "store/format.h"
#include "store/ledger_change.h"
#include "store/status.h"

namespace engine {

// Records a payment: the ledger is rewritten, in one replacement, without
// the records of `name` and with one new record for `new_balance`, in the
// fixed rendering, at its end. `seen` is what LookUp() found for `name`
// when the payment was asked for; another run may have changed the
// client's records since, and then nothing is written and the result is
// Status::Code::kChangedMeanwhile.
store::Status RecordPayment(std::string_view name, const RecordsSeen& seen,
                            double new_balance, store::WaitNotice waiting);

// The two halves of that rewrite. subkill copies the old ledger of `out`
// into it without the records of `name`, reading them on the way: in one
// pass, so the ledger is read once under the lock. It fails with
// kChangedMeanwhile when they no longer read as `seen`. `copied` is set to
// the end of the copy.
store::Status subkill(std::string_view name, const RecordsSeen& seen,
                      store::LedgerChange& out, store::LedgerEnd* copied);

// Writes the record of `name` with `new_balance`, in the fixed rendering,
// after the empty line that a copy ending as `copied` lacks.
store::Status subappend(std::string_view name, double new_balance,
                        const store::LedgerEnd& copied,
                        store::LedgerChange& out);

}  // namespace engine

#endif  // CLIENTS_ENGINE_PAYMENT_RECORD_H_
