#include "dialogue/command_loop.h"

#include <iostream>
#include <new>
#include <string>

#include "dialogue/console.h"
#include "dialogue/ledger_commands.h"
#include "dialogue/payment_commands.h"
#include "dialogue/report.h"
#include "dialogue/standard_streams.h"

namespace client {

namespace {

void WriteRule() {
  std::cout << std::string(80, '_');
  dialogue::LineEnd();
}

// Asks the operator to type `letter` again; anything else, or the end of
// input, cancels.
bool Confirm(const char* question, const char* prompt, const char* letter) {
  std::cout << question << prompt;
  std::string answer;
  return dialogue::ReadShortLine(&answer) && answer == letter;
}

void WriteBanner() {
  std::cout << "A simple program to enter information about clients.\n";
  WriteRule();
  std::cout << "Command Directory:  \n"
               "'A' -to- add a Client. \n"
               "'B' -to- see list of Clients. \n"
               "'C' -to- delete entire file. \n"
               "'D' -to- delete a Client. \n"
               "'P' -to- process a Client's payment.\n"
               "To exit the program, type 'exit'. \n";
  WriteRule();
}

enum class After { kGoOn, kExit };

// Carries out the command that `word` names, compared whole and
// case-sensitively; a word that names no command does nothing.
After Dispatch(const std::string& word) {
  if (word == "A") {
    ledger::append();
  } else if (word == "B") {
    ledger::read();
  } else if (word == "C") {
    if (Confirm("Are you sure you wish to delete the entire file? "
                "You will lose the information.\n",
                "Enter C again, if you are sure: ", "C")) {
      ledger::end();
    }
  } else if (word == "D") {
    if (Confirm("Are you sure you wish to delete a client?\n",
                "If you are sure press D again.\n ", "D")) {
      ledger::kill();
    }
  } else if (word == "p" || word == "P") {
    payment::OpenPayment open;
    if (payment::pay()) payment::clientbalance();
  } else if (word == "exit" || word == "Exit") {
    return After::kExit;
  }
  return After::kGoOn;
}

// How the command that `word` names tells that it was not done.
const char* NotDone(const std::string& word) {
  if (word == "A") return ledger::kNotAdded;
  if (word == "B") return ledger::kNotListed;
  if (word == "C") return ledger::kNotEmptied;
  if (word == "D") return ledger::kNotRemoved;
  return payment::kNotRecorded;  // "P", "p": no other word gets this far
}

// Dispatches `word`. A command that runs out of memory (a typed line too
// long to hold) has touched no file yet, or has undone what it did while
// the exception passed: it is told as not done, and the run goes on.
After Run(const std::string& word) {
  try {
    return Dispatch(word);
  } catch (const std::bad_alloc&) {
    dialogue::ReportOutOfMemory(NotDone(word));
    return After::kGoOn;
  }
}

}  // namespace

int RunCommandLoop() {
  WriteBanner();
  std::string word;
  while (dialogue::ReadShortLine(&word)) {
    for (int i = 0; i < 3; ++i) dialogue::LineEnd();
    if (Run(word) == After::kExit) return -1;
  }
  std::cout.flush();
  return dialogue::StreamsFailed() ? 1 : 0;
}

}  // namespace client
