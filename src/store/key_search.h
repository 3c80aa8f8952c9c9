#ifndef CLIENTS_STORE_KEY_SEARCH_H_
#define CLIENTS_STORE_KEY_SEARCH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Finds the lines equal to one key in runs of whole lines. Reading the
// ledger costs less than searching it byte by byte, so the search first
// looks for places where two bytes of the key stand at their offsets, and
// confirms only those as whole lines. The two are the key's bytes that
// rank rarest in a fixed ranking of how common each byte is in a ledger,
// taken over the whole key line, "Name: " included. The bytes of "Name: "
// rank among the commonest, so a name's rarer letters are usually the
// ones compared, rather than its first one, which many names share. But
// where the name has fewer than two bytes ranked rarer than the rarest of
// "Name: ", a byte of "Name: " is compared, and it stands in every name
// line: "Name: A" compares offsets 6 and 3, and "Name: ab" 7 and 3 ('a'
// ranks with the 'a' of "Name"). The search is then slower, never wrong:
// each candidate is still confirmed as a whole line. On x86-64 (SSE2,
// which every such processor has) sixteen places are compared at once;
// elsewhere the rarer byte is found with memchr.
class KeySearch {
 public:
  explicit KeySearch(std::string_view key);

  const std::string& key() const { return key_; }

  // Where the first line of `lines` (a run of whole lines) whose text,
  // without its line feed or CR and line feed, equals the key starts, or
  // npos.
  size_t Find(std::string_view lines) const;

  // The same without vector instructions: the path of other processors,
  // callable everywhere so that both paths can be held to one answer.
  size_t FindPlain(std::string_view lines) const;

  // The offsets in the key of the two bytes compared first: how fast the
  // search goes, which no answer of Find() shows.
  size_t first_offset() const { return first_; }
  size_t second_offset() const { return second_; }

 private:
  size_t FindPlainFrom(std::string_view lines, size_t from) const;
  // Whether a line that equals the key starts at `at`.
  bool IsKeyLine(std::string_view lines, size_t at) const;

  std::string key_;
  size_t first_ = 0;   // the rarest byte's offset
  size_t second_ = 0;  // the next rarest's, another offset where there is one
};

// The lines equal to a key in one run of whole lines, found in a single
// search, so that two readers of the run (a pass that copies the ledger
// and looks a client up at once) need not search it twice.
class KeyLines {
 public:
  explicit KeyLines(std::string_view key) : search_(key) {}

  const std::string& key() const { return search_.key(); }

  // Finds the key lines of `run`, forgetting those of the run before.
  void Index(std::string_view run);

  // Where the first key line of `rest` starts, or npos. `rest` is the end
  // of the run indexed last; it may start in the middle of a line.
  size_t Find(std::string_view rest) const;

 private:
  KeySearch search_;
  std::vector<const char*> found_;
};

}  // namespace store

#endif  // CLIENTS_STORE_KEY_SEARCH_H_
