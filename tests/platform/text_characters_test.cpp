/*
 * Pins down how single scalars are classified and how UTF-8 text is cased, measured, trimmed and
 * searched. Ill-formed bytes are part of the contract: they are classified and counted as U+FFFD,
 * yet trimming hands them back unchanged.
 */
#include "platform/text_characters.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(TextCharacters, PropertiesOfScalars) {
  const struct {
    const char* character;
    bool whiteSpace, lineBreak, punctuation, upper, letter, number;
  } cases[] = {
      {" ", true, false, false, false, false, false},
      {"\u2028", true, true, false, false, false, false},
      {"\u00A0", true, false, false, false, false, false},
      {"\u2026", false, false, true, false, false, false},  // …
      {"\u00BB", false, false, true, false, false, false},  // »
      {"\u0416", false, false, false, true, true, false},   // Ж
      {"\u00E9", false, false, false, false, true, false},  // é
      {"\u0663", false, false, false, false, false, true},  // Arabic-Indic three
      {"\u00BD", false, false, false, false, false, true},  // ½
      {"+", false, false, false, false, false, false},      // a symbol, not punctuation
  };
  // Checking all six properties per row also pins the overlaps: U+2028 is both white space and a
  // line break, U+0416 both uppercase and a letter.
  for (const auto& c : cases) {
    const char32_t s = text::firstScalar(c.character);
    EXPECT_EQ(text::isWhiteSpace(s), c.whiteSpace) << c.character;
    EXPECT_EQ(text::isLineBreak(s), c.lineBreak) << c.character;
    EXPECT_EQ(text::isPunctuation(s), c.punctuation) << c.character;
    EXPECT_EQ(text::isUppercase(s), c.upper) << c.character;
    EXPECT_EQ(text::isLetter(s), c.letter) << c.character;
    EXPECT_EQ(text::isNumber(s), c.number) << c.character;
  }
  EXPECT_EQ(text::firstScalar(""), 0u);
  EXPECT_EQ(text::firstScalar("\xFF"), 0xFFFDu);
}

TEST(TextCharacters, CaseLengthTrimAndSearch) {
  // Uppercasing can change the number of characters: sharp s becomes two letters, so two
  // characters turn into three.
  EXPECT_EQ(text::uppercased("\u00DFa"), "SSA");
  EXPECT_EQ(text::lowercased("\u0416\u0416"), "\u0436\u0436");
  // One unit each for the two outer letters and a surrogate pair for U+1F600: 1 + 2 + 1 = 4.
  EXPECT_EQ(text::utf16Length("a\xF0\x9F\x98\x80\u0416"), 4u);
  // The final line break also shields the "!" before it, since trimming stops there.
  EXPECT_EQ(text::trimPunctuationAndWhitespace(" ,\u00A0hi!\n"), "hi!\n");  // line breaks stay
  EXPECT_EQ(text::trimPunctuationAndWhitespace("..."), "");
  EXPECT_TRUE(text::containsIgnoringCase("Die Stra\u00DFe", "STRASSE"));
  EXPECT_TRUE(text::containsIgnoringCase("Caf\u00E9", "CAFE\u0301"));  // composed either way
  EXPECT_FALSE(text::containsIgnoringCase("Cafe", "caf\u00E9"));
  EXPECT_TRUE(text::containsIgnoringCase("anything", ""));
}

TEST(TextCharacters, IllFormedBytesCountAndStayAsOneReplacementEach) {
  // A lone byte, an encoded surrogate (three subparts) and a cut-off
  // four-byte sequence (one subpart) each read as U+FFFD: one UTF-16 unit
  // per subpart, never trimmed as punctuation or space.
  EXPECT_EQ(text::utf16Length("\xFF"), 1u);
  EXPECT_EQ(text::utf16Length("\xED\xA0\x80"), 3u);
  EXPECT_EQ(text::utf16Length("a\xF0\x9F\x98"), 2u);
  // The second F0 ends the cut-off sequence and starts a whole character: 1 + 2 = 3 units.
  EXPECT_EQ(text::utf16Length("\xF0\x9F\x98\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(text::trimPunctuationAndWhitespace(" \xFF, "), "\xFF");
  // The "!" must not be swallowed as the missing fourth byte; it is trimmed as punctuation.
  EXPECT_EQ(text::trimPunctuationAndWhitespace(", \xF0\x9F\x98!"), "\xF0\x9F\x98");
}

}  // namespace
}  // namespace ovra
