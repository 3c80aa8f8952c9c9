#ifndef CLIENTS_TESTS_FUZZ_ORACLE_TEXT_H_
#define CLIENTS_TESTS_FUZZ_ORACLE_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The ledger rules, restated from the program's documented behaviour
// alone, so that the fuzz target can check the program against them. None
// of this calls or copies the program's own code.
namespace fuzz {

// ' ', '\t', '\n', '\v', '\f' and '\r'.
bool IsSpace(char c);

// A typed or stored amount: the whole of `text` must be one decimal number
// ([+-]?(digits[.digits?] | .digits)([eE][+-]?digits)?), at most
// `max_length` bytes long, whose value is finite.
std::optional<double> ReadNumber(std::string_view text, size_t max_length);

// printf("%g") and printf("%.2f").
std::string Rendered(const char* format, double value);

// One line of a file: its text without "\n" or "\r\n", and where the byte
// after its end is.
struct FileLine {
  std::string_view text;
  size_t next;
};

// The line that starts at `pos`; nothing when `pos` is at the end.
std::optional<FileLine> LineAt(std::string_view file, size_t pos);

// The file without every line equal to `key` and the two lines after it;
// every line kept ends with "\n".
std::string FilterCopy(std::string_view file, std::string_view key);

// What a payment finds in the ledger for `key`.
struct Found {
  bool matched = false;
  std::optional<std::string_view> amount;  // the last amount text seen
};
Found LookUp(std::string_view file, std::string_view key);

}  // namespace fuzz

#endif  // CLIENTS_TESTS_FUZZ_ORACLE_TEXT_H_
