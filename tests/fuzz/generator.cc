/*
 * Builds random fuzz cases aimed at the edges of the ledger format and the dialogue: shared names
 * so lookups hit, amounts the number grammar must take or refuse, lines near buffer and field
 * lengths, mixed line ends, embedded NUL bytes, junk and small byte edits. Make decides whether a
 * ledger exists, then fills it from LedgerRecord and the typed input from Command.
 */
#include "generator.h"

#include "store/page_buffer.h"

namespace fuzz {

namespace {

// Names the ledgers and the dialogues share, so that lookups and removals
// often find something. Payments take only the ones without white space.
const char* const kNames[] = {
    "Bob",        "Bob",      "Corner Shop", "A", "x",     "",  " Bob",  "Bob ",
    "b\303\251b", "\xff\xfe", "exit",        "P", "Name:", "$", "Bob\r",
};
const char* const kWords[] = {
    "Bob",      "Bob",  "Bob", "A",     "x", "b\303\251b",
    "\xff\xfe", "exit", "P",   "Name:", "$", "Corner",
};

// Numbers the grammar takes, and tokens it must refuse.
const char* const kGoodAmounts[] = {
    "0",        "5",      "250",       "-20",    "+7",
    ".5",       "5.",     "2e6",       "1E-3",   "-0",
    "0.005",    "3.333",  "1e308",     "-1e308", "1.7976931348623157e308",
    "4.9e-324", "1e-400", "123456789", "000",    "9.99e+2",
    "-.5e-1",
};
const char* const kBadAmounts[] = {
    "abc",  "1,000", "100abc", "0x10", "inf",  "nan",   "+",
    "-",    ".",     "e5",     "1e",   "1e+",  "1e999", "--1",
    "1..2", "5$",    "1e5.5",  "\xff", "-inf", "0x1p3",
};

const char* const kCommandWords[] = {"A", "B", "C", "D", "P", "p"};
const char* const kJunkWords[] = {
    " A", "A ", "AB", "a", "b", "", "exit ", "EXIT", "Exit\t", "q", "P P",
};
const char* const kTails[] = {" ", " junk", " 5", "\tA", "x", " \r"};
const char* const kSpaces[] = {"", " ", "\n", "\t \n", "\r\n", "\v\f"};

const size_t kBlock = store::kBlockSize;  // the program's buffer size

}  // namespace

// Uniform over 0 to n-1; n must be at least 1, and every call here passes at least 1.
size_t Generator::Below(size_t n) {
  return std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
}

std::string Generator::Eol() {
  // Out of 20 rolls, 16 give LF, 2 CRLF, one CR CR LF and one an extra blank line.
  size_t roll = Below(20);
  if (roll < 16) return "\n";
  if (roll < 18) return "\r\n";
  return roll == 18 ? "\r\r\n" : "\n\n";
}

std::string Generator::Name() {
  // The length 3 keeps the NUL byte, which a plain C string would end at.
  if (OneIn(15)) return std::string("a\0b", 3);
  if (OneIn(15)) return Long();
  if (OneIn(10)) return Junk(12);
  return Pick(kNames);
}

std::string Generator::Word() {
  if (OneIn(12)) return std::string(55 + Below(2), 'w');
  if (OneIn(20)) return std::string("a\0b", 3);
  if (OneIn(20)) return Long();
  return Pick(kWords);
}

std::string Generator::Amount() {
  // Rolls 0 to 3 make overlong, junk or random amounts, 4 to 7 (4 in 30) pick a refused token and
  // the remaining 22 a valid one; roll 3 gives e.g. "4217.9".
  size_t roll = Below(30);
  if (roll == 0) return "0." + std::string(1021 + Below(3), '5');  // 1023-1025
  if (roll == 1) return "1." + std::string(509 + Below(3), '0');   // 511-513
  if (roll == 2) return Junk(6);
  if (roll == 3)
    return std::to_string(Below(100000)) + "." + std::to_string(Below(100));
  if (roll < 8) return Pick(kBadAmounts);
  return Pick(kGoodAmounts);
}

// Returns 0 to max_length bytes, each taken either from a short set of bytes the formats treat
// specially or as any byte value.
std::string Generator::Junk(size_t max_length) {
  std::string text(Below(max_length + 1), ' ');
  for (char& c : text) {
    c = OneIn(3) ? " \t\r\n\0\xff$:AN"[Below(11)]
                 : static_cast<char>(Below(256));
  }
  return text;
}

// A line near a length that matters: the buffer size, the longest name a
// payment takes, the longest amounts, or just long.
std::string Generator::Long() {
  const size_t kLengths[] = {
      kBlock - 2, kBlock - 1, kBlock, kBlock + 1,          55, 56, 512,
      513,        1024,       1025,   3000 + Below(300000)};
  size_t length = kLengths[Below(sizeof kLengths / sizeof kLengths[0])];
  std::string text(length, "bB $\r"[Below(5)]);
  // A line ending in CR makes a CRLF end once an LF is added after it.
  if (OneIn(2)) text.back() = '\r';
  return text;
}

std::string Generator::LedgerRecord() {
  std::string e = OneIn(6) ? "\r\n" : "\n";
  // Half the rolls (6 to 11) give a well-formed record; the rest give fragments: a lone name line,
  // a misshapen amount, an amount with no name, junk, a doubled space, or an amount without its
  // suffix and blank line.
  switch (Below(12)) {
    case 0:
      return "Name: " + Name() + e;
    case 1:
      return "Name: " + Name() + e + "$" + e + Amount() + " tail" + e;
    case 2:
      return "$ " + Amount() + " in debt." + e + e;
    case 3:
      return Junk(30) + e;
    case 4:
      return OneIn(10) ? Long() + e : "Name:  Bob" + e;
    case 5:
      return "Name: " + Word() + e + "$ " + Amount() + e;
    default:
      return "Name: " + Name() + e + "$ " + Amount() + " in debt." + e + e;
  }
}

std::string Generator::Ledger() {
  std::string ledger;
  for (size_t n = Below(7); n > 0; --n) ledger += LedgerRecord();
  // One roll in ten each makes the ledger lose its last byte, gain a stray CR, or end in an
  // unfinished name line.
  switch (Below(10)) {
    case 0:
      if (!ledger.empty()) ledger.pop_back();
      break;
    case 1:
      ledger += "\r";
      break;
    case 2:
      ledger += "Name: " + Word();
      break;
    default:
      break;
  }
  if (OneIn(6)) Mutate(&ledger);
  return ledger;
}

std::string Generator::Command() {
  std::string word = Pick(kCommandWords);
  std::string eol = Eol();
  std::string tail = OneIn(6) ? Pick(kTails) : "";
  if (OneIn(30)) return (OneIn(2) ? "exit" : "Exit") + eol;
  if (OneIn(8)) return (OneIn(3) ? Junk(10) : Pick(kJunkWords)) + eol;
  if (word == "A") return word + eol + Name() + Eol() + Amount() + tail + Eol();
  if (word == "C") return word + eol + (OneIn(4) ? "c" : "C") + Eol();
  if (word == "D") {
    return word + eol + (OneIn(5) ? "d" : "D") + Eol() + Name() + Eol();
  }
  if (word == "P" || word == "p") {
    return word + eol + Pick(kSpaces) + Word() + Pick(kSpaces) + " " +
           Amount() + tail + Eol();
  }
  return word + eol;
}

std::string Generator::Typed() {
  std::string typed;
  for (size_t n = Below(10); n > 0; --n) typed += Command();
  // Below(size) is always under size, so truncation removes at least one byte and may leave
  // nothing.
  if (OneIn(4) && !typed.empty()) typed.resize(Below(typed.size()));
  if (OneIn(8) && !typed.empty() && typed.back() == '\n') typed.pop_back();
  if (OneIn(6)) Mutate(&typed);
  return typed;
}

// A few bytes inserted, removed or replaced.
void Generator::Mutate(std::string* text) {
  for (size_t n = 1 + Below(4); n > 0; --n) {
    size_t at = Below(text->size() + 1);
    char byte =
        OneIn(2) ? "\0\r\n \xff\x80"[Below(6)] : static_cast<char>(Below(256));
    // At the end there is no byte to erase or replace, so an insert is forced; the position is
    // drawn afresh against the current size each edit, so it stays in range as the text grows or
    // shrinks.
    if (at == text->size() || OneIn(3)) {
      text->insert(at, 1, byte);
    } else if (OneIn(2)) {
      text->erase(at, 1);
    } else {
      (*text)[at] = byte;
    }
  }
}

Case Generator::Make() {
  Case c;
  if (!OneIn(6)) c.ledger = Ledger();
  c.typed = Typed();
  return c;
}

}  // namespace fuzz
