// The conversions between the program's UTF-8 and a Windows console's
// UTF-16, which the console streams use piece by piece.
#include "os/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

std::u16string ToUtf16(Utf8ToUtf16* converter, std::string_view bytes) {
  std::u16string out;
  converter->Convert(bytes, &out);
  return out;
}

std::u16string ToUtf16(std::string_view bytes) {
  Utf8ToUtf16 converter;
  return ToUtf16(&converter, bytes);
}

std::string ToUtf8(Utf16ToUtf8* converter, std::u16string_view units) {
  std::string out;
  converter->Convert(units, &out);
  return out;
}

std::string ToUtf8(std::u16string_view units) {
  Utf16ToUtf8 converter;
  return ToUtf8(&converter, units);
}

// "Müller €𝄞": characters of two, three and four bytes.
const std::string kText = "M\xC3\xBCller \xE2\x82\xAC\xF0\x9D\x84\x9E";
const std::u16string kUnits = u"M\u00FCller \u20AC\U0001D11E";

TEST(Utf8ToUtf16, ConvertsEveryLengthOfCharacter) {
  EXPECT_EQ(ToUtf16(kText), kUnits);
  EXPECT_EQ(ToUtf16("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
}

TEST(Utf8ToUtf16, FourByteCharactersBecomeSurrogatePairs) {
  EXPECT_EQ(ToUtf16("\xF0\x9D\x84\x9E"), std::u16string({0xD834, 0xDD1E}));
}

TEST(Utf8ToUtf16, ACharacterSplitBetweenPiecesIsCarriedOver) {
  // Every place the text can be cut, each character's inside included.
  for (size_t cut = 0; cut <= kText.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf8ToUtf16 converter;
    std::u16string got = ToUtf16(&converter, kText.substr(0, cut));
    got += ToUtf16(&converter, kText.substr(cut));
    EXPECT_EQ(got, kUnits);
    EXPECT_EQ(converter.held(), 0u);
  }
}

TEST(Utf8ToUtf16, ACharacterCutIntoSinglesIsCarriedOver) {
  Utf8ToUtf16 converter;
  std::u16string got;
  for (char byte : kText) {
    got += ToUtf16(&converter, std::string_view(&byte, 1));
  }
  EXPECT_EQ(got, kUnits);
}

TEST(Utf8ToUtf16, TheStartOfACharacterIsHeldUntilTheRestComes) {
  Utf8ToUtf16 converter;
  EXPECT_EQ(ToUtf16(&converter, "M\xF0\x9D"), u"M");
  EXPECT_EQ(converter.held(), 2u);
  EXPECT_EQ(ToUtf16(&converter, "\x84"), u"");
  EXPECT_EQ(ToUtf16(&converter, "\x9E!"), u"\U0001D11E!");
}

TEST(Utf8ToUtf16, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  // One U+FFFD for each piece that cannot go on, as Unicode recommends.
  struct Case {
    const char* bytes;
    std::u16string want;
  } cases[] = {
      {"M\xFCller", u"M\uFFFDller"},            // Latin-1's ü
      {"M\x81ller", u"M\uFFFDller"},            // the OEM code page's ü
      {"\xC3(", u"\uFFFD("},                    // a lead byte cut off
      {"\xE2\x82(", u"\uFFFD("},                // a longer one
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {"\xC3\xC3\xBC", u"\uFFFD\u00FC"},  // the breaking byte starts anew
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ToUtf16(c.bytes), c.want);
  }
}

TEST(Utf8ToUtf16, AFaultyPieceSplitBetweenPiecesIsReplacedOnce) {
  Utf8ToUtf16 converter;
  EXPECT_EQ(ToUtf16(&converter, "a\xE2\x82"), u"a");
  EXPECT_EQ(ToUtf16(&converter, "\n"), u"\uFFFD\n");
  EXPECT_EQ(converter.held(), 0u);
  // A byte that cannot begin a character is not held back.
  EXPECT_EQ(ToUtf16(&converter, "\xFF"), u"\uFFFD");
  EXPECT_EQ(converter.held(), 0u);
}

TEST(Utf16ToUtf8, ConvertsEveryLengthOfCharacter) {
  EXPECT_EQ(ToUtf8(kUnits), kText);
}

TEST(Utf16ToUtf8, ASurrogatePairBecomesOneFourByteCharacter) {
  EXPECT_EQ(ToUtf8(std::u16string({0xD834, 0xDD1E})), "\xF0\x9D\x84\x9E");
  EXPECT_EQ(ToUtf8(std::u16string({0xDBFF, 0xDFFF})), "\xF4\x8F\xBF\xBF");
}

TEST(Utf16ToUtf8, APairSplitBetweenPiecesIsCarriedOver) {
  for (size_t cut = 0; cut <= kUnits.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf16ToUtf8 converter;
    std::string got = ToUtf8(&converter, kUnits.substr(0, cut));
    got += ToUtf8(&converter, kUnits.substr(cut));
    EXPECT_EQ(got, kText);
    EXPECT_FALSE(converter.held());
  }
  Utf16ToUtf8 converter;
  EXPECT_EQ(ToUtf8(&converter, std::u16string({u'a', 0xD834})), "a");
  EXPECT_TRUE(converter.held());
  EXPECT_EQ(ToUtf8(&converter, std::u16string({0xDD1E})), "\xF0\x9D\x84\x9E");
}

TEST(Utf16ToUtf8, ALoneSurrogateBecomesTheReplacementCharacter) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  EXPECT_EQ(ToUtf8(std::u16string({u'a', 0xDD1E, u'b'})),
            "a" + kReplacement + "b");
  EXPECT_EQ(ToUtf8(std::u16string({0xD834, u'b'})), kReplacement + "b");
  EXPECT_EQ(ToUtf8(std::u16string({0xD834, 0xD834, 0xDD1E})),
            kReplacement + "\xF0\x9D\x84\x9E");
}

}  // namespace
}  // namespace os
