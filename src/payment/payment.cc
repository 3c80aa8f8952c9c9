#include "payment/payment.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "client/console.h"
#include "ledger/file_io.h"
#include "ledger/format.h"
#include "ledger/ledger_file.h"
#include "ledger/removal.h"
#include "payment/current_client.h"
#include "payment/lookup.h"

namespace payment {

using ledger::Status;

namespace {

constexpr const char* kNotRecorded = "the payment was not recorded";

// The current client's records as pay() found them. Another run in the same
// folder may change them while the operator types the payment; the rewrite
// checks that they still read the same before it applies the payment.
Lookup looked_up;

// Asks for the name and makes it the current client's; false when refused
// or when input ended.
bool ReadName() {
  std::cout << "Enter the client's name: \n";
  std::string name;
  console::Input got = console::ReadWord(vS::kMaxName, &name);
  if (got == console::Input::kTooLong) {
    ledger::Refuse(
        "a client's name for a payment has at most 55 characters; "
        "no payment was taken");
  } else if (got == console::Input::kInvalid) {
    ledger::Refuse(
        "a client's name cannot hold a NUL byte; no payment was taken");
  }
  if (got != console::Input::kOk) return false;
  std::memcpy(vS::S, name.c_str(), name.size() + 1);
  return true;
}

// What the current client owes now, from the ledger; nothing, with the
// operator told why, when it cannot be known.
std::optional<double> ReadOldAmount() {
  looked_up = Lookup();
  Status s = LookUp(vS::S, &looked_up);
  if (!s.ok()) {
    ledger::Report(s, kNotRecorded);
    return std::nullopt;
  }
  std::optional<double> old = looked_up.OldAmount();
  if (!old) {
    ledger::Refuse(std::string("the amount that the ledger holds for ") +
                   vS::S + " is not a number; " + kNotRecorded);
  }
  return old;
}

// Under the folder lock: whether the client's records in the open ledger
// `fd` still read as they did when the payment was asked for. The ledger
// is then read again from its start.
Status StillAsLookedUp(int fd, bool* same) {
  Lookup now;
  Status s = LookUpIn(fd, vS::S, &now);
  *same = s.ok() && now == looked_up;
  if (s.ok() && fd >= 0) s = ledger::Rewind(fd, ledger::kLedgerFile);
  return s;
}

// Tells the operator why the payment shown was not recorded. The balance
// line it follows has no line end yet: the message gets a line of its own.
void TellNotRecorded(const Status& s) {
  console::LineEnd();
  ledger::Report(s, kNotRecorded, "the payment was recorded");
}

}  // namespace

bool pay() {
  if (!ReadName()) return false;
  std::optional<double> old = ReadOldAmount();
  if (!old) {
    console::DiscardRestOfLine();
    return false;
  }
  std::cout << "\nHow much is the client paying? ";
  std::cout << std::fixed << std::setprecision(2);
  double payment;
  console::Input got = console::ReadAmount(&payment);
  if (got == console::Input::kEnd) return false;
  console::LineEnd();
  if (got != console::Input::kOk) {
    ledger::Refuse(std::string("the payment ") + console::Why(got) + "; " +
                   kNotRecorded);
    return false;
  }
  double new_balance = *old - payment;
  if (!std::isfinite(new_balance)) {
    console::DiscardRestOfLine();
    ledger::Refuse(std::string("the new balance is too large; ") +
                   kNotRecorded);
    return false;
  }
  balance::B = new_balance;
  std::cout << vS::S << " now owes you: $" << balance::B;
  return true;
}

Status subappend(ledger::Replacement& out) {
  return out.Write(
      ledger::RecordText(vS::S, ledger::FixedRendering(balance::B)));
}

void clientbalance() {
  ledger::Replacement rewrite;
  Status s = rewrite.Open();
  bool same = false;
  if (s.ok()) s = StillAsLookedUp(rewrite.old_ledger(), &same);
  if (s.ok() && !same) {
    console::LineEnd();
    ledger::Refuse(std::string("the records of ") + vS::S +
                   " were changed by another run meanwhile; " + kNotRecorded);
    return;
  }
  if (s.ok()) s = ledger::subkill(rewrite);
  if (s.ok()) s = subappend(rewrite);
  if (s.ok()) s = rewrite.Commit();
  if (!s.ok()) TellNotRecorded(s);
}

}  // namespace payment
