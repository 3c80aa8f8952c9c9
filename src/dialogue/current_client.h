#ifndef CLIENTS_DIALOGUE_CURRENT_CLIENT_H_
#define CLIENTS_DIALOGUE_CURRENT_CLIENT_H_

#include <cstddef>

// The current client: the name and the new balance of the latest payment,
// set by pay() and written back to the ledger by clientbalance().
namespace payment {

class vS {
 public:
  // Room for the longest name a payment takes, and its terminating zero.
  static constexpr size_t kCapacity = 56;
  static constexpr size_t kMaxName = kCapacity - 1;

  static char S[kCapacity];
  static char* getS() { return S; }
};

class balance {
 public:
  static double B;
  static double getB() { return B; }
};

}  // namespace payment

#endif  // CLIENTS_DIALOGUE_CURRENT_CLIENT_H_
