#ifndef CLIENTS_DIALOGUE_CONSOLE_H_
#define CLIENTS_DIALOGUE_CONSOLE_H_

#include <cstddef>
#include <string>

// The operator's side of the dialogue. Standard input stays tied to
// standard output, so every question is on the screen before a read waits.
namespace dialogue {

// What a read of a word or a number gave. Whatever is refused takes the
// rest of its line with it.
enum class Input {
  kOk,
  kEnd,       // standard input has ended (or can no longer be read)
  kInvalid,   // not what was asked for: not a number, a NUL byte in a name
  kTooLong,   // longer than anything that was asked for can be
  kTooLarge,  // a number beyond what the ledger can hold
};

// "is not a number", "is too long", "is too large": why an entry was
// refused, to follow what it was ("the debt ").
const char* Why(Input refused);

// Reads one whole line, without its line feed and without a CR just before
// it. False at the end of input. A line too long for memory is dropped, to
// its end, and std::bad_alloc thrown.
bool ReadLine(std::string* line);

// Reads a line that is compared with short words (a command, an answer) and
// so need not be held whole: a line of more than `kShortLine` bytes comes
// back cut to kShortLine + 1 bytes, which still matches none of them.
constexpr size_t kShortLine = 16;
bool ReadShortLine(std::string* line);

// Reads one word: white space before it, line feeds included, is passed
// over; the white space after it stays unread. A word longer than
// `max_length` is refused as too long, one holding a NUL byte as invalid.
Input ReadWord(size_t max_length, std::string* word);

// Reads one decimal number, typed as a single word (see store::ParseAmount).
// What follows it on its line stays unread.
Input ReadAmount(double* amount);

// Drops what is left of the current input line, its line feed included.
void DiscardRestOfLine();

// Writes a line feed and flushes standard output.
void LineEnd();

}  // namespace dialogue

#endif  // CLIENTS_DIALOGUE_CONSOLE_H_
