#ifndef CLIENTS_LEDGER_LEDGER_H_
#define CLIENTS_LEDGER_LEDGER_H_

// The commands that work on the ledger without searching it. Each holds
// its own dialogue and tells the operator itself when file work fails.
namespace ledger {

// "A": asks for a name and a debt and adds a record for them.
void append();

// "B": writes every line of the ledger to standard output.
void read();

// "C", once confirmed: empties the ledger.
void end();

}  // namespace ledger

#endif  // CLIENTS_LEDGER_LEDGER_H_
