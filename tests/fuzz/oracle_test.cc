// The oracle on hand-worked cases, so that a fault in it shows apart from
// the program's.
#include "oracle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures.h"
namespace fuzz {
namespace {

using testing_clients::Record;

// One hand-worked run: the file before and after (kNone: no Clients.txt), the whole standard
// input, and whether exit ended it.
struct Case {
  std::optional<std::string> before;
  std::string typed;
  std::optional<std::string> after;
  bool exited = false;
};

void Expect(const Case& c) {
  // Names the typed input in each failure, since one table holds many cases.
  SCOPED_TRACE(c.typed);
  Prediction p = Predict(c.before, c.typed);
  EXPECT_EQ(p.ledger, c.after);
  EXPECT_EQ(p.exited, c.exited);
}

const std::optional<std::string> kNone;

TEST(Oracle, Adding) {
  // Worked numbers: "2e6" prints by %g as "2e+06". "x" with no final "\n" gets one and then an
  // empty line. "1e-400" underflows to 0 and is kept, while "1e999" is refused. 1025 digits exceed
  // the 1024-byte limit. After "5 exit" the next line is " exit", which its leading space keeps
  // from ending the run.
  const Case cases[] = {
      {kNone, "A\nCorner Shop\n250\n", Record("Corner Shop", "250")},
      {kNone, "A\nBig\n2e6", Record("Big", "2e+06")},
      {"x", "A\nB\r\n.5 exit\n", "x\n\n" + Record("B", "0.5")},
      {"x\r", "A\nB\n1\n", "x\r\n\n" + Record("B", "1")},
      {"x\n", "A\nB\n1\n", "x\n\n" + Record("B", "1")},
      {"x\r\n", "A\nB\n1\n", "x\r\n\n" + Record("B", "1")},
      {"x\n\r\n", "A\nB\n1\n", "x\n\r\n" + Record("B", "1")},
      {"x\n\r", "A\nB\n1\n", "x\n\r\n" + Record("B", "1")},
      {"\r", "A\nB\n1\n", "\r\n" + Record("B", "1")},
      {"\n", "A\nB\n1\n", "\n" + Record("B", "1")},
      {"", "A\nB\n1\n", Record("B", "1")},
      {kNone, "A\nBob\n12abc\nA\n", kNone},
      {kNone, "A\nBob\n1e999\n", kNone},
      {kNone, "A\nBob\n \n", kNone},
      {kNone, "A\nBob\n1e-400\n", Record("Bob", "0")},
      {kNone, "A\nBob\n5 exit\n", Record("Bob", "5")},
      {kNone, "A\nBob\n5\nexit\n", Record("Bob", "5"), true},
      {kNone, "A\nBob\n" + std::string(1025, '1') + "\n", kNone},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(Oracle, ClearingAndRemoving) {
  const std::string two = Record("A", "1") + Record("B", "2");
  // A lower-case "c" answer keeps the file, and clearing or removing turns a missing file into an
  // empty one. A last line "z\r" with no "\n" keeps its CR and gains "\n".
  const Case cases[] = {
      {two, "C\nC\n", ""},
      {kNone, "C\nC", ""},
      {two, "C\nc\n", two},
      {two, "C\n", two},
      {two, "D\nD\nA\n", Record("B", "2")},
      {two, "D\nD\n", two},
      {two, "D\nd\nA\n", two},
      {kNone, "D\nD\nA\n", ""},
      {"Name: A\r\nx\r\ny\r\nz\r", "D\nD\nA\n", "z\r\n"},
      {"Name: A\n", "D\nD\nA\n", ""},
      {"q\nName: A", "D\nD\nA\n", "q\n"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(Oracle, Paying) {
  const std::string other = Record("O", "7");
  // The name is a token, so "p\n\n  Bob 25" finds Bob past a blank line and pays from 0 to -25.00.
  // With duplicate keys the last amount wins: 20 - 5 = 15.00, and every copy of the key goes.
  // 1e308 - -1e308 is infinite, and 56 bytes exceed kMaxPaymentName, so both leave the ledger
  // unchanged.
  const Case cases[] = {
      {Record("Bob", "100"), "P\nBob\n25\n", Record("Bob", "75.00")},
      {kNone, "p\n\n  Bob 25", Record("Bob", "-25.00")},
      {Record("Bob", "10") + other + Record("Bob", "20"), "P\nBob\n5\n",
       other + Record("Bob", "15.00")},
      {Record("X", "10") + "Name: X", "P\nX\n1\n", Record("X", "9.00")},
      {Record("Bob", "1") + "Name: O\r\n$ 7 in debt.", "P\nBob\n1\n",
       other + Record("Bob", "0.00")},
      {"Name: Carol\n$ 30 in debt.\n", "A\nDan\n5\nP\nCarol\n10\n",
       Record("Dan", "5") + Record("Carol", "20.00")},
      {"Name: X\n$\n", "P\nX\n1\n", "Name: X\n$\n"},
      {Record("X", "ten"), "P\nX\n1\n", Record("X", "ten")},
      {Record("X", "1e308"), "P\nX\n-1e308\n", Record("X", "1e308")},
      {kNone, "P\n" + std::string(56, 'w') + " 1\n", kNone},
      {kNone, "P\n" + std::string(55, 'w') + " 1\n",
       Record(std::string(55, 'w'), "-1.00")},
      {kNone, std::string("P\na\0b 1\n", 8), kNone},
      {kNone, "P\nBob\n", kNone},
      {kNone, "P\nBob\nabc\nexit\n", kNone, true},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(Oracle, CommandWordsAreWholeLines) {
  // Only the exact line, less one CR, is a command: " A", "A " and "EXIT" are not.
  const Case cases[] = {
      {kNone, " A\nBob\n1\n", kNone},
      {kNone, "A \nBob\n1\n", kNone},
      {kNone, "A\r\nBob\r\n1\r\n", Record("Bob", "1")},
      {kNone, "Exit\nA\nBob\n1\n", kNone, true},
      {kNone, "exit\r", kNone, true},
      {kNone, "EXIT\n", kNone},
  };
  for (const Case& c : cases) Expect(c);
}

}  // namespace
}  // namespace fuzz
