#ifndef CLIENTS_STORE_FORMAT_H_
#define CLIENTS_STORE_FORMAT_H_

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
