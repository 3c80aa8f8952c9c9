#ifndef CLIENTS_PAYMENT_PAYMENT_H_
#define CLIENTS_PAYMENT_PAYMENT_H_

#include "ledger/replacement.h"
#include "ledger/status.h"

namespace payment {

// "P"/"p": asks for a client's name and a payment, shows the new balance
// and makes that client the current one. Returns false when the payment
// was refused or abandoned: there is then nothing to write back.
bool pay();

// Writes the current client back: the ledger is rewritten, in one
// replacement, without the client's old records and with one new record
// for the new balance at its end.
void clientbalance();

// Writes the current client's record, in the fixed rendering, to `out`.
ledger::Status subappend(ledger::Replacement& out);

}  // namespace payment

#endif  // CLIENTS_PAYMENT_PAYMENT_H_
