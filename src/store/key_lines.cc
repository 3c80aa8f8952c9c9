#include "store/key_lines.h"

#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/line_reader.h"

namespace store {

size_t FindLine(std::string_view lines, std::string_view key) {
  // A ledger has a name line every few dozen bytes, so looking at each line
  // would cost a search for its end. Searching for the key itself passes
  // over the others far faster; each hit is then checked to be a whole
  // line. The key is never empty: it starts with "Name: ".
  const char* start = lines.data();
  const char* end = start + lines.size();
  for (const char* at = start;; ++at) {
    at = FindBytes(at, static_cast<size_t>(end - at), key);
    if (at == nullptr) return std::string_view::npos;
    size_t offset = static_cast<size_t>(at - start);
    size_t taken;
    if ((at == start || at[-1] == '\n') &&
        FirstLine(lines.substr(offset), &taken) == key) {
      return offset;
    }
  }
}

void KeyLines::Index(std::string_view run) {
  found_.clear();
  for (size_t at; (at = FindLine(run, key_)) != std::string_view::npos;) {
    found_.push_back(run.data() + at);
    size_t taken;
    FirstLine(run.substr(at), &taken);
    run.remove_prefix(at + taken);
  }
}

size_t KeyLines::Find(std::string_view rest) const {
  auto first = std::lower_bound(found_.begin(), found_.end(), rest.data());
  if (first == found_.end()) return std::string_view::npos;
  return static_cast<size_t>(*first - rest.data());
}

}  // namespace store
