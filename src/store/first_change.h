#ifndef CLIENTS_STORE_FIRST_CHANGE_H_
#define CLIENTS_STORE_FIRST_CHANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/line_reader.h"
#include "store/status.h"

namespace store {

// Follows a ledger's lines, as they stream past from its start, to the
// first byte that a copy leaving out the records of one key changes: the
// start of the first key line (one without a line feed at the file's end
// too), or the first CR of a CRLF line end, which the copy makes a line
// feed. The key lines are found by the caller's own search, so that a
// pass that searches for them anyway (the payment's look-up) learns this
// too at next to no cost.
class FirstChange {
 public:
  // `lines`, a run of whole lines, whose first key line starts at `key_at`
  // (npos where it has none).
  void Lines(std::string_view lines, size_t key_at);
  // A piece of a line too long for a run; `is_key` where it is a whole
  // key line.
  void Piece(const LinePiece& piece, bool is_key);

  bool found() const { return found_; }
  // The first change, once found(); until then, the bytes gone past.
  uint64_t at() const { return at_; }

 private:
  uint64_t at_ = 0;
  bool found_ = false;
};

// Sets `at` to the first change of the file `fd`, read from its position
// on (its start), for the key `key`. It is the file's size where there is
// none. Reading stops there, so what comes after is never read.
Status FindFirstChange(int fd, const std::string& key, uint64_t* at);

}  // namespace store

#endif  // CLIENTS_STORE_FIRST_CHANGE_H_
