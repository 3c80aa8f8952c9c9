#ifndef CLIENTS_DIALOGUE_LEDGER_COMMANDS_H_
#define CLIENTS_DIALOGUE_LEDGER_COMMANDS_H_

// The commands on the ledger as a whole and on its records. Each holds its
// own dialogue, has the ledger engine do the file work, and tells the
// operator when that fails.
namespace ledger {

// How each tells the operator that it was not done.
constexpr const char* kNotAdded = "the client was not added";
constexpr const char* kNotListed = "the ledger could not be listed in full";
constexpr const char* kNotEmptied = "the ledger was not emptied";
constexpr const char* kNotRemoved = "no client was removed";

// "A": asks for a name and a debt and adds a record for them.
void append();

// "B": writes every line of the ledger to standard output.
void read();

// Whether the run may write to standard output at all: not when that is
// the ledger itself, which is told.
bool OutputIsNotTheLedger();

// "C", once confirmed: empties the ledger.
void end();

// "D", once confirmed: asks for a name and removes every record of it.
void kill();

}  // namespace ledger

#endif  // CLIENTS_DIALOGUE_LEDGER_COMMANDS_H_
