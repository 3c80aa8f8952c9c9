// The two renderings of an amount, what counts as a typed number, and what
// a new record needs before it.
#include "store/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace store {
namespace {

// Each value gets a plain rendering of at most six significant digits, switching to an exponent as
// 2e6 and 0.00001 show, and a fixed one with two decimals that keeps the sign even when it rounds
// to zero, as -0.004 gives "-0.00".
TEST(Format, Renderings) {
  struct Case {
    double value;
    const char* plain;
    const char* fixed;
  } cases[] = {
      {250, "250", "250.00"},
      {99.5, "99.5", "99.50"},
      {12.345678, "12.3457", "12.35"},
      {0, "0", "0.00"},
      {-50, "-50", "-50.00"},
      {0.00001, "1e-05", "0.00"},
      {-0.004, "-0.004", "-0.00"},
      {2e6, "2e+06", "2000000.00"},
      {999999.4, "999999", "999999.40"},
      {1e300, "1e+300", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultRendering(c.value), c.plain);
    // A null fixed form skips that check, as for 1e300.
    if (c.fixed) {
      EXPECT_EQ(FixedRendering(c.value), c.fixed);
    }
  }
  // The most negative double has 309 digits before the point, so a minus sign, the point and two
  // decimals make 1 + 309 + 1 + 2 = 313 characters, none cut off.
  EXPECT_EQ(FixedRendering(-1.7976931348623157e308).size(), 313u);
}

TEST(Format, NumbersAreOneWholeDecimalToken) {
  struct Case {
    const char* text;
    double value;
  } good[] = {{"250", 250}, {"-20", -20},  {"+7", 7},      {".5", 0.5},
              {"5.", 5},    {"2e6", 2e6},  {"1E-3", 1e-3}, {"99.50", 99.5},
              {"007", 7},   {"1e-400", 0}, {"-0", 0}};
  // Signs, a bare leading or trailing point, exponents and leading zeros are accepted, and an
  // underflow such as 1e-400 reads as 0.
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ParseAmount(c.text).has_value());
    EXPECT_EQ(*ParseAmount(c.text), c.value);
  }
  // Refused: separators, trailing text, hex, inf and nan, an overflow such as 1e999, a lone sign
  // or point, and an exponent with no digits.
  const char* bad[] = {"",      "abc", "1,000", "100abc", "25,50",
                       "0x10",  "1e",  "1e+",   "inf",    "nan",
                       "1e999", "-",   ".",     "+-1",    "1.2.3",
                       "e5",    "1 2", "5$",    "-.e1"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseAmount(text).has_value());
  }
  // The view's length of 2 puts the NUL inside the token, so the text must be refused rather than
  // read as "1".
  EXPECT_FALSE(ParseAmount(std::string_view("1\0", 2)).has_value());
}

// What goes before a new record, wherever the writes that made the
// ledger's end were cut.
TEST(Format, ANewRecordFollowsAnEmptyLine) {
  // The ledger's end is noted in pieces, so a line end split across writes, as in "a\n", "\r",
  // "\n", must be seen whole: "x" needs "\n\n", one to end its line and one for the empty line.
  struct Case {
    std::vector<std::string> written;
    const char* before_record;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"\n"}, ""},
      {{"\r\n"}, ""},
      {{"\r"}, "\n"},  // ended, it is an empty CRLF line
      {{"x"}, "\n\n"},
      {{"x\n"}, "\n"},
      {{"Name: A\n$ 1 in debt.\n\n"}, ""},
      {{"Name: A\n$ 1 in debt.\n"}, "\n"},
      {{"Name: A\n$ 1 in debt."}, "\n\n"},
      {{"a\r\n\r\n"}, ""},
      {{"a\r\n"}, "\n"},
      {{"a\n\r"}, "\n"},
      {{"a\r"}, "\n\n"},
      {{"a\r\r\n"}, "\n"},  // one CR belongs to the line end, not two
      {{"a\n", "\r", "\n"}, ""},
      {{"a", "\n", "\n"}, ""},
      {{"\n", "", "x"}, "\n\n"},
      {{"a\n\n", "b"}, "\n\n"},
      {{"a", "b\n"}, "\n"},
      {{std::string(1000, 'x') + "\n"}, "\n"},
      {{std::string(1000, '\n')}, ""},
  };
  for (const Case& c : cases) {
    LedgerEnd end;
    std::string all;
    for (const std::string& data : c.written) {
      end.Note(data);
      all += data;
    }
    // Only the last eight bytes are traced, since the end decides the answer and the 1000-byte
    // texts would flood the output.
    SCOPED_TRACE(all.substr(all.size() - std::min<size_t>(all.size(), 8)));
    EXPECT_EQ(end.BeforeRecord(), c.before_record);
  }
}

}  // namespace
}  // namespace store
