#ifndef CLIENTS_DIALOGUE_CURRENT_CLIENT_H_
#define CLIENTS_DIALOGUE_CURRENT_CLIENT_H_

#include <cstddef>

// The current client: the name and the new balance of the latest payment,
// set by pay() and written back to the ledger by clientbalance().
namespace payment {

// vS::S: the current client's name, as "P" read it (getS() gives it).
class vS {
 public:
  // Room for the longest name a payment takes, and its terminating zero.
  static constexpr size_t kCapacity = 56;
  static constexpr size_t kMaxName = kCapacity - 1;

  static char S[kCapacity];
  static char* getS() { return S; }
};

// balance::B: the current client's new balance, shown by "P" and written
// back by clientbalance() (getB() gives it).
class balance {
 public:
  static double B;
  static double getB() { return B; }
};

}  // namespace payment

#endif  // CLIENTS_DIALOGUE_CURRENT_CLIENT_H_
