#ifndef CLIENTS_LEDGER_REMOVAL_H_
#define CLIENTS_LEDGER_REMOVAL_H_

#include <string_view>

#include "ledger/replacement.h"
#include "ledger/status.h"

namespace ledger {

// "D", once confirmed: asks for a name and removes every record of it.
void kill();

// Copies the ledger into `out` without the records of the current
// client (payment::vS::S); the payment's rewrite starts with it.
Status subkill(Replacement& out);

// Copies the old ledger of `out` into it, leaving out every line equal to the
// record key of `name` together with the two lines after it, whatever they
// hold. Every other line is copied in order and ends with a line feed. A
// missing ledger copies as an empty one.
Status CopyWithout(std::string_view name, Replacement& out);

}  // namespace ledger

#endif  // CLIENTS_LEDGER_REMOVAL_H_
