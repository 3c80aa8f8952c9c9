/*
 * Checks a finished run against two coarse rules that need no oracle. The ledger must stay exactly
 * as it was, whether present or missing, unless some typed line, with its trailing CRs gone, is a
 * command word that can change it. Each "Name: " key left afterwards must have been a key before,
 * or have been typed as a whole line or as one word. The sets hold views into the typed text and
 * into both ledgers, so those strings must outlive them.
 */
#include "invariants.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "oracle_text.h"

namespace fuzz {

namespace {

using Set = std::unordered_set<std::string_view>;

// Drops every trailing CR, not just one: "A\r\r" gives "A", and a text of only CRs gives an empty
// view.
std::string_view WithoutTrailingCrs(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The typed lines, each without its "\n" and the CRs before it.
std::vector<std::string_view> TypedLines(std::string_view typed) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < typed.size()) {
    size_t lf = typed.find('\n', pos);
    if (lf == std::string_view::npos) lf = typed.size();
    lines.push_back(WithoutTrailingCrs(typed.substr(pos, lf - pos)));
    // A final "\n" ends the loop without adding an empty last line: "A\n\n" gives "A" and "",
    // while "A\n" gives only "A".
    pos = lf + 1;
  }
  return lines;
}

bool MayChangeTheLedger(std::string_view typed) {
  static const Set kChanging = {"A", "C", "D", "P", "p"};
  for (std::string_view line : TypedLines(typed)) {
    // Case counts here: "a" is not a command word, and P is the only one also matched in lower
    // case.
    if (kChanging.count(line) > 0) return true;
  }
  return false;
}

// Every line and every word that was typed.
Set TypedNames(std::string_view typed) {
  Set names;
  for (std::string_view line : TypedLines(typed)) names.insert(line);
  size_t pos = 0;
  while (pos < typed.size()) {
    while (pos < typed.size() && IsSpace(typed[pos])) ++pos;
    size_t start = pos;
    while (pos < typed.size() && !IsSpace(typed[pos])) ++pos;
    // After trailing white space this adds an empty word, so "" then counts as typed.
    names.insert(typed.substr(start, pos - start));
  }
  return names;
}

// The names of the file's record keys, without trailing CRs.
std::vector<std::string_view> KeyNames(std::string_view file) {
  const std::string_view prefix = "Name: ";
  std::vector<std::string_view> names;
  size_t pos = 0;
  while (std::optional<FileLine> line = LineAt(file, pos)) {
    pos = line->next;
    if (line->text.substr(0, prefix.size()) == prefix) {
      names.push_back(WithoutTrailingCrs(line->text.substr(prefix.size())));
    }
  }
  return names;
}

}  // namespace

std::string BrokenInvariant(const Case& c,
                            const std::optional<std::string>& after) {
  // Making or deleting the file also counts as a change, since an empty optional never equals a
  // present "" ledger.
  if (after != c.ledger && !MayChangeTheLedger(c.typed)) {
    return "the ledger changed, but no typed line is a command that changes it";
  }
  if (!after) return "";
  const std::string before = c.ledger.value_or("");
  std::vector<std::string_view> before_names = KeyNames(before);
  Set known(before_names.begin(), before_names.end());
  Set typed = TypedNames(c.typed);
  for (std::string_view name : KeyNames(*after)) {
    if (known.count(name) == 0 && typed.count(name) == 0) {
      return "a record key names \"" + Escaped(name, 200) +
             "\", which was neither in the ledger nor typed";
    }
  }
  return "";
}

}  // namespace fuzz
