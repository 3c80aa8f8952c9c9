#ifndef CLIENTS_STORE_KEY_LINES_H_
#define CLIENTS_STORE_KEY_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Where the first line of `lines` (a run of whole lines) whose text equals
// `key` starts, or npos.
size_t FindLine(std::string_view lines, std::string_view key);

// The lines equal to a key in one run of whole lines, found in a single
// search, so that two readers of the run (a pass that copies the ledger
// and looks a client up at once) need not search it twice.
class KeyLines {
 public:
  explicit KeyLines(std::string_view key) : key_(key) {}

  const std::string& key() const { return key_; }

  // Finds the key lines of `run`, forgetting those of the run before.
  void Index(std::string_view run);

  // Where the first key line of `rest` starts, or npos. `rest` is the end
  // of the run indexed last; it may start in the middle of a line.
  size_t Find(std::string_view rest) const;

 private:
  std::string key_;
  std::vector<const char*> found_;
};

}  // namespace store

#endif  // CLIENTS_STORE_KEY_LINES_H_
