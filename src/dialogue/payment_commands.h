#ifndef CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_
#define CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_

namespace payment {

// How a payment tells the operator that it was not recorded.
constexpr const char* kNotRecorded = "the payment was not recorded";

// "P"/"p": asks for a client's name and a payment, shows the new balance
// and makes that client the current one. Returns false when the payment
// was refused or abandoned: there is then nothing to write back.
bool pay();

// Writes the current client back: the ledger is rewritten without the
// client's old records and with one new record for the new balance at its
// end, unless those records were changed since pay() read them.
void clientbalance();

}  // namespace payment

#endif  // CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_
