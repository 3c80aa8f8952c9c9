#ifndef CLIENTS_STORE_FIRST_CHANGE_H_
#define CLIENTS_STORE_FIRST_CHANGE_H_

#include <cstdint>
#include <string>

#include "store/status.h"

namespace store {

// Sets `at` to the offset of the first byte of the file `fd`, read from
// its position on (its start), that a copy leaving out the records whose
// key line is `key` changes: the start of the first key line (one without
// a line feed at the file's end too), or the first CR of a CRLF line end,
// which the copy makes a line feed. It is the file's size where there is
// neither. Reading stops there, so what comes after is never read.
Status FindFirstChange(int fd, const std::string& key, uint64_t* at);

}  // namespace store

#endif  // CLIENTS_STORE_FIRST_CHANGE_H_
