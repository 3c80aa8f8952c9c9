#include "payment/payment.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "client/console.h"
#include "ledger/format.h"
#include "ledger/removal.h"
#include "payment/current_client.h"
#include "payment/lookup.h"

namespace payment {

using ledger::Status;

namespace {

constexpr const char* kNotRecorded = "the payment was not recorded";

// Asks for the name and makes it the current client's; false when refused
// or when input ended.
bool ReadName() {
  std::cout << "Enter the client's name: \n";
  std::string name;
  console::Input got = console::ReadWord(vS::kMaxName, &name);
  if (got == console::Input::kRefused) {
    ledger::Refuse("a client's name for a payment has at most 55 characters "
                   "and no NUL byte; no payment was taken");
  }
  if (got != console::Input::kOk) return false;
  std::memcpy(vS::S, name.c_str(), name.size() + 1);
  return true;
}

// What the current client owes now, from the ledger; nothing, with the
// operator told why, when it cannot be known.
std::optional<double> ReadOldAmount() {
  Lookup found;
  Status s = LookUp(vS::S, &found);
  if (!s.ok()) {
    ledger::Report(s, kNotRecorded, kNotRecorded);
    return std::nullopt;
  }
  std::optional<double> old = found.OldAmount();
  if (!old) {
    ledger::Refuse(std::string("the amount that the ledger holds for ") +
                   vS::S + " is not a number; " + kNotRecorded);
  }
  return old;
}

}  // namespace

bool pay() {
  if (!ReadName()) return false;
  std::optional<double> old = ReadOldAmount();
  if (!old) {
    console::DiscardRestOfLine();
    return false;
  }
  std::cout << "\n" << "How much is the client paying? ";
  std::cout << std::fixed << std::setprecision(2);
  double payment;
  console::Input got = console::ReadAmount(&payment);
  if (got == console::Input::kEnd) return false;
  console::LineEnd();
  if (got == console::Input::kRefused) {
    ledger::Refuse(std::string("the payment is not a number; ") + kNotRecorded);
    return false;
  }
  double new_balance = *old - payment;
  if (!std::isfinite(new_balance)) {
    console::DiscardRestOfLine();
    ledger::Refuse(std::string("the new balance is too large; ") + kNotRecorded);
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
  if (s.ok()) s = ledger::subkill(rewrite);
  if (s.ok()) s = subappend(rewrite);
  if (s.ok()) s = rewrite.Commit();
  if (!s.ok()) ledger::Report(s, kNotRecorded, "the payment was recorded");
}

}  // namespace payment
