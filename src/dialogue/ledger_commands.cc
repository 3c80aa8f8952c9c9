/*
 * Each command asks its questions through the console, hands the name or amount to the engine, and
 * reports a failing status with the command's not-done text. Commands that change the ledger pass
 * a WaitTold, so a wait for another program's lock is told and a Ctrl-C during it names what was
 * not done. End of input at any prompt abandons the command with no message.
 */
#include "dialogue/ledger_commands.h"

#include <iostream>
#include <string>

#include "dialogue/console.h"
#include "dialogue/report.h"
#include "dialogue/standard_streams.h"
#include "engine/adding.h"
#include "engine/clearing.h"
#include "engine/listing.h"
#include "engine/removal.h"

namespace ledger {

void append() {
  std::cout << "Enter the client's name: ";
  std::string name;
  // The whole line is the name, spaces included, unlike a payment's one-word name.
  if (!dialogue::ReadLine(&name)) return;
  std::cout << "\nEnter the client's debt balance: ";
  double debt;
  dialogue::Input got = dialogue::ReadAmount(&debt);
  if (got == dialogue::Input::kEnd) return;
  // Ends the prompt's line on standard output before any refusal or engine work.
  dialogue::LineEnd();
  if (got != dialogue::Input::kOk) {
    dialogue::Refuse(std::string("the debt ") + dialogue::Why(got) + "; " +
                     kNotAdded);
    return;
  }
  dialogue::WaitTold waiting(kNotAdded);
  store::Status s = engine::AddRecord(name, debt, &waiting);
  if (!s.ok()) {
    // Only adding passes a perhaps text: its failure may leave the record written, while emptying
    // and removal are never left in doubt.
    dialogue::Report(s, kNotAdded, "the client was added",
                     "the client may have been added");
  }
}

void read() {
  // Once standard output has failed, nobody sees the listing.
  if (dialogue::OutputFailed()) return;
  dialogue::ListingToStandardOutput out;
  store::Status s = engine::ListLedger(out, dialogue::StandardOutputFile());
  if (!s.ok()) dialogue::Report(s, kNotListed);
}

bool OutputIsNotTheLedger() {
  // Called once before any command; on a match the run ends with status 1.
  store::Status s =
      engine::CheckOutputIsNotTheLedger(dialogue::StandardOutputFile());
  if (!s.ok()) dialogue::Report(s, "nothing was done");
  return s.ok();
}

void end() {
  dialogue::WaitTold waiting(kNotEmptied);
  store::Status s = engine::ClearLedger(&waiting);
  if (!s.ok()) {
    dialogue::Report(s, kNotEmptied, "the ledger was emptied");
  }
}

void kill() {
  std::cout << "What Client do you wish to delete from the database?\n";
  std::string name;
  if (!dialogue::ReadLine(&name)) return;
  dialogue::WaitTold waiting(kNotRemoved);
  store::Status s = engine::RemoveClient(name, &waiting);
  if (!s.ok()) {
    dialogue::Report(s, kNotRemoved, "the client was removed");
  }
}

}  // namespace ledger
