/*
 * Storage for the current client's name and balance, zeroed until pay() sets them.
 */
#include "dialogue/current_client.h"

namespace payment {

char vS::S[vS::kCapacity] = {};
double balance::B = 0.0;

}  // namespace payment
