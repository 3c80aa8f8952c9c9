#include "dialogue/payment_commands.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "dialogue/console.h"
#include "dialogue/current_client.h"
#include "dialogue/report.h"
#include "engine/lookup.h"
#include "engine/payment_record.h"

namespace payment {

using dialogue::Refuse;
using dialogue::Report;
using store::Status;

namespace {

// The current client's records as pay() found them. Another run in the same
// folder may change them while the operator types the payment; the rewrite
// records the payment only if they still read the same.
engine::RecordsSeen looked_up;

// Asks for the name and makes it the current client's; false when refused
// or when input ended.
bool ReadName() {
  std::cout << "Enter the client's name: \n";
  std::string name;
  dialogue::Input got = dialogue::ReadWord(vS::kMaxName, &name);
  if (got == dialogue::Input::kTooLong) {
    // The limit is the name buffer's, in bytes: an operator counts letters,
    // and an accented one takes more than one byte.
    Refuse(std::string("a client's name for a payment has at most 55 bytes "
                       "(a letter with an accent takes two or more); ") +
           kNotRecorded);
  } else if (got == dialogue::Input::kInvalid) {
    Refuse(std::string("a client's name cannot hold a NUL byte; ") +
           kNotRecorded);
  }
  if (got != dialogue::Input::kOk) return false;
  std::memcpy(vS::S, name.c_str(), name.size() + 1);
  return true;
}

// What the current client owes now, from the ledger; nothing, with the
// operator told why, when it cannot be known.
std::optional<double> ReadOldAmount() {
  looked_up = engine::RecordsSeen();
  Status s = engine::LookUp(vS::S, &looked_up);
  if (!s.ok()) {
    Report(s, kNotRecorded);
    return std::nullopt;
  }
  std::optional<double> old = looked_up.OldAmount();
  if (!old) {
    Refuse(std::string("the amount that the ledger holds for ") + vS::S +
           " is not a number; " + kNotRecorded);
  }
  return old;
}

// Tells the operator why the payment shown was not recorded. The balance
// line it follows has no line end yet: the message gets a line of its own.
void TellNotRecorded(const Status& s) {
  dialogue::LineEnd();
  Report(s, kNotRecorded, "the payment was recorded");
}

}  // namespace

bool pay() {
  if (!ReadName()) return false;
  std::optional<double> old = ReadOldAmount();
  if (!old) {
    dialogue::DiscardRestOfLine();
    return false;
  }
  std::cout << "\nHow much is the client paying? ";
  std::cout << std::fixed << std::setprecision(2);
  double payment;
  dialogue::Input got = dialogue::ReadAmount(&payment);
  if (got == dialogue::Input::kEnd) return false;
  dialogue::LineEnd();
  if (got != dialogue::Input::kOk) {
    Refuse(std::string("the payment ") + dialogue::Why(got) + "; " +
           kNotRecorded);
    return false;
  }
  double new_balance = *old - payment;
  if (!std::isfinite(new_balance)) {
    dialogue::DiscardRestOfLine();
    Refuse(std::string("the new balance is too large; ") + kNotRecorded);
    return false;
  }
  balance::B = new_balance;
  std::cout << vS::S << " now owes you: $" << balance::B;
  return true;
}

void clientbalance() {
  Status s = engine::RecordPayment(vS::S, looked_up, balance::B,
                                   dialogue::TellWaiting);
  if (s.code() == Status::Code::kChangedMeanwhile) {
    dialogue::LineEnd();
    Refuse(std::string("the records of ") + vS::S +
           " were changed by another run meanwhile; " + kNotRecorded);
  } else if (!s.ok()) {
    TellNotRecorded(s);
  }
}

}  // namespace payment
