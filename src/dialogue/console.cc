#include "dialogue/console.h"

#include <iostream>
#include <limits>
#include <new>
#include <optional>

#include "store/format.h"

namespace dialogue {

namespace {

// No amount needs more characters than this; a longer word is refused
// without being held.
constexpr size_t kMaxAmountLength = 1024;

// Passes over white space; false when input ends first.
bool SkipWhiteSpace() {
  int c;
  while ((c = std::cin.peek()) != EOF && store::IsWhiteSpace(c)) {
    std::cin.get();
  }
  return c != EOF;
}

// Reads up to the next white space, keeping at most `limit` characters;
// `cut` tells whether there were more.
std::string ReadToken(size_t limit, bool* cut) {
  std::string token;
  *cut = false;
  int c;
  while ((c = std::cin.peek()) != EOF && !store::IsWhiteSpace(c)) {
    std::cin.get();
    if (token.size() < limit) {
      token.push_back(static_cast<char>(c));
    } else {
      *cut = true;
    }
  }
  return token;
}

}  // namespace

bool ReadLine(std::string* line) {
  if (std::getline(std::cin, *line)) {
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }
  // getline turns a failed allocation (a line too long for memory) into
  // badbit, which would then read as the end of input. It is told instead:
  // the line is dropped, and the run goes on.
  if (std::cin.bad() && !std::cin.eof()) {
    std::string().swap(*line);
    std::cin.clear();
    DiscardRestOfLine();
    throw std::bad_alloc();
  }
  return false;
}

bool ReadShortLine(std::string* line) {
  line->clear();
  int c;
  while ((c = std::cin.get()) != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    if (line->size() > kShortLine) {
      // The rest is passed over a buffer at a time, not a byte at a time.
      std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return true;
    }
  }
  if (c == EOF && line->empty()) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

Input ReadWord(size_t max_length, std::string* word) {
  if (!SkipWhiteSpace()) return Input::kEnd;
  bool cut;
  *word = ReadToken(max_length, &cut);
  Input got = cut                                     ? Input::kTooLong
              : word->find('\0') != std::string::npos ? Input::kInvalid
                                                      : Input::kOk;
  if (got != Input::kOk) DiscardRestOfLine();
  return got;
}

Input ReadAmount(double* amount) {
  if (!SkipWhiteSpace()) return Input::kEnd;
  bool cut;
  std::string token = ReadToken(kMaxAmountLength, &cut);
  std::optional<double> value = store::ParseAmount(token);
  Input got = cut                              ? Input::kTooLong
              : !store::IsDecimalNumber(token) ? Input::kInvalid
              : !value                         ? Input::kTooLarge
                                               : Input::kOk;
  if (got == Input::kOk) {
    *amount = *value;
  } else {
    DiscardRestOfLine();
  }
  return got;
}

const char* Why(Input refused) {
  switch (refused) {
    case Input::kTooLong:
      return "is too long";
    case Input::kTooLarge:
      return "is too large";
    default:
      return "is not a number";
  }
}

void DiscardRestOfLine() {
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

void LineEnd() { std::cout << '\n' << std::flush; }

}  // namespace dialogue
