#ifndef CLIENTS_PAYMENT_LOOKUP_H_
#define CLIENTS_PAYMENT_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>

#include "ledger/status.h"

namespace payment {

// What the ledger says a client owes.
struct Lookup {
  bool matched = false;  // some name line equals the record key
  // The second word after the last matching name line that is followed by
  // two words; in a record written by this program, its amount.
  std::string amount_text;
  bool cut = false;  // the amount text was too long to be a number

  // The old amount: 0 for a client with no record; nothing when the
  // amount text is not one whole finite number.
  std::optional<double> OldAmount() const;

  bool operator==(const Lookup&) const = default;
};

// Scans the ledger open at `fd` for the records of `name`, from where it
// is read up to its end. An invalid `fd`, a missing ledger, has none.
ledger::Status LookUpIn(int fd, std::string_view name, Lookup* found);

// Finds and opens the ledger and scans it. A ledger that a payment could
// not rewrite is refused here, before the payment is asked for.
ledger::Status LookUp(std::string_view name, Lookup* found);

}  // namespace payment

#endif  // CLIENTS_PAYMENT_LOOKUP_H_
