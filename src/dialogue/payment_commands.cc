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
#include "store/format.h"

namespace payment {

using dialogue::Refuse;
using dialogue::Report;
using store::Status;

namespace {

// The rewrite that pay() begins and clientbalance() finishes: the ledger
// stays locked between the two, so that the balance shown is the one
// recorded, whatever other runs in the same folder do meanwhile.
std::optional<engine::PaymentRewrite> rewrite;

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

void RefuseNotANumber() {
  Refuse(std::string("the amount that the ledger holds for ") + vS::S +
         " is not a number; " + kNotRecorded);
}

// What the current client owes, looked up before the payment is asked for,
// so that a ledger the payment could not rewrite, or an amount that is no
// number, is told before the operator types a payment.
std::optional<double> LookUpOldAmount(engine::LookedUp* looked_up) {
  Status s = engine::LookUp(vS::S, looked_up);
  if (!s.ok()) {
    Report(s, kNotRecorded);
    return std::nullopt;
  }
  std::optional<double> old = looked_up->found.OldAmount();
  if (!old) RefuseNotANumber();
  return old;
}

// Another run changed the client's records while the operator typed the
// payment: it is taken from what they hold now, and the operator is told.
void TellChangedMeanwhile(const engine::RecordsSeen& found, double old) {
  std::string line = vS::S;
  line += found.matched ? "'s balance changed meanwhile"
                        : "'s records were removed meanwhile";
  line += "; the payment is taken from $";
  line += store::FixedRendering(old);
  if (!found.matched) line += ", in a new record";
  dialogue::Notice(line);
}

// Locks the ledger and reads the client's old amount from it, as locked;
// `looked_up` gave `before`. A payment that cannot go on is undone before
// the operator is told.
std::optional<double> LockAndReadOldAmount(const engine::LookedUp& looked_up,
                                           double before) {
  dialogue::WaitTold waiting(kNotRecorded);
  rewrite.emplace();
  Status s = rewrite->Begin(vS::S, &looked_up, &waiting);
  std::optional<double> old;
  if (s.ok()) old = rewrite->found().OldAmount();
  if (old && *old != before) TellChangedMeanwhile(rewrite->found(), *old);
  if (old) return old;
  rewrite.reset();
  if (!s.ok()) {
    Report(s, kNotRecorded);
  } else {
    RefuseNotANumber();
  }
  return std::nullopt;
}

}  // namespace

bool pay() {
  if (!ReadName()) return false;
  engine::LookedUp looked_up;
  std::optional<double> before = LookUpOldAmount(&looked_up);
  if (!before) {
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
  std::optional<double> old = LockAndReadOldAmount(looked_up, *before);
  if (!old) return false;
  const double new_balance = *old - payment;
  if (!std::isfinite(new_balance)) {
    rewrite.reset();
    dialogue::DiscardRestOfLine();
    Refuse(std::string("the new balance is too large; ") + kNotRecorded);
    return false;
  }
  balance::B = new_balance;
  std::cout << vS::S << " now owes you: $" << balance::B;
  return true;
}

void clientbalance() {
  if (!rewrite) return;
  Status s = rewrite->Finish(balance::B);
  // A rewrite that failed is undone before the operator is told.
  rewrite.reset();
  if (s.ok()) return;
  // The balance shown is ended on standard output first, as the next
  // command would end it.
  dialogue::LineEnd();
  Report(s, kNotRecorded, "the payment was recorded");
}

OpenPayment::~OpenPayment() { rewrite.reset(); }

}  // namespace payment
