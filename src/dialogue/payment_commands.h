#ifndef CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_
#define CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_

namespace payment {

// How a payment tells the operator that it was not recorded.
constexpr const char* kNotRecorded = "the payment was not recorded";

// "P"/"p": asks for a client's name and a payment, then locks the ledger,
// shows the new balance worked out from the ledger as locked, and makes
// that client the current one. Returns false when the payment was refused
// or abandoned: there is then nothing to write back.
bool pay();

// Writes the current client back into the ledger that pay() locked: it is
// rewritten without the client's old records and with one new record for
// the new balance at its end.
void clientbalance();

// Where a payment is carried out: the ledger that pay() locks stays locked
// until clientbalance() has written it back, and a payment that stops
// between the two (a command that runs out of memory) is undone, and lets
// go of it, when this goes.
class OpenPayment {
 public:
  OpenPayment() = default;
  ~OpenPayment();
  OpenPayment(const OpenPayment&) = delete;
  OpenPayment& operator=(const OpenPayment&) = delete;
};

}  // namespace payment

#endif  // CLIENTS_DIALOGUE_PAYMENT_COMMANDS_H_
