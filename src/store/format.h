#ifndef CLIENTS_STORE_FORMAT_H_
#define CLIENTS_STORE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ledger is a plain text file of client records, three lines each:
//
//   Name: Corner Shop
//   $ 250 in debt.
//   (empty line)
//
// Nothing is escaped or quoted. A client is found by its record key, the
// whole name line, compared exactly.
namespace store {

constexpr const char* kLedgerFile = "Clients.txt";
constexpr const char* kScratchFile = "temp.txt";

// White space between words, on the console and in the ledger.
inline bool IsWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// "Name: " followed by the name.
std::string RecordKey(std::string_view name);

// The three lines of a record, each with its line feed.
std::string RecordText(std::string_view name, std::string_view amount);

// The end of a ledger, as much of it as a new record needs to see: a record
// starts after an empty line, so that the three lines after its key are its
// own. A ledger trimmed by hand or by an editor that drops trailing empty
// lines lacks that line, and a removal or payment would then drop the next
// record's key along with the last record's lines.
class LedgerEnd {
 public:
  // Takes note of `data`, which follows what was noted before. Only the
  // last few bytes are kept, however long `data` is.
  void Note(std::string_view data);

  // What goes before a new record: nothing after an empty last line (a
  // CRLF one too) or in an empty ledger, else a line feed; and one more
  // before that when the last line has no line feed yet.
  std::string_view BeforeRecord() const;

  // The bytes that tell it: the last line's end and the byte before it.
  static constexpr size_t kBytes = 3;

 private:
  char last_[kBytes] = {};  // the last bytes noted, aligned at the end
  uint64_t noted_ = 0;
};

// The default rendering, written by "A": printf's "%g" (six significant
// digits, exponent notation for very large and very small values).
std::string DefaultRendering(double amount);

// The fixed rendering, written by payments: printf's "%.2f".
std::string FixedRendering(double amount);

// Whether `text` is one whole decimal number, as ParseAmount() reads it.
bool IsDecimalNumber(std::string_view text);

// Reads `text` as one whole decimal number: an optional sign, digits with
// an optional point and fraction (".5" and "5." count), and an optional
// exponent. Anything else, and values too large for a double, give nothing.
std::optional<double> ParseAmount(std::string_view text);

}  // namespace store

#endif  // CLIENTS_STORE_FORMAT_H_
