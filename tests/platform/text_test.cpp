#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_columns.h"

namespace ovra::text {
namespace {

const std::string kComposed = "\xC3\xA9";          // é
const std::string kDecomposed = "e\xCC\x81";       // e + COMBINING ACUTE
const std::string kKelvin = "\xE2\x84\xAA";        // KELVIN SIGN, canonically "K"
const std::string kReplacement = "\xEF\xBF\xBD";   // U+FFFD

TEST(Text, RepairReplacesEachIllFormedPartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain", "plain"},
      {kComposed + "\xF0\x9F\x98\x80", kComposed + "\xF0\x9F\x98\x80"},
      {"a\x80z", "a" + kReplacement + "z"},
      {"\xC3", kReplacement},
      {"\xE2\x82z", kReplacement + "z"},                                  // a cut sequence is one part
      {"\xF0\x9F\x98", kReplacement},
      {"\xC0\xAF", kReplacement + kReplacement},                          // overlong
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},       // surrogate
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
      {"\xFF", kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(repairUTF8(c.in), c.out);
    std::string appended = "<";
    appendRepairedUTF8(appended, c.in);
    EXPECT_EQ(appended, "<" + c.out);
  }
}

TEST(Text, CanonicalEquivalence) {
  EXPECT_TRUE(isASCII("abc\x7f"));
  EXPECT_FALSE(isASCII("abcdefgh" + kComposed));
  EXPECT_EQ(nfc(kDecomposed), kComposed);
  EXPECT_EQ(nfc(kKelvin), "K");
  EXPECT_EQ(nfc("abc"), "abc");
  EXPECT_TRUE(canonicallyEqual(kComposed, kDecomposed));
  EXPECT_TRUE(canonicallyEqual("K", kKelvin));
  EXPECT_TRUE(canonicallyEqual("", ""));
  EXPECT_FALSE(canonicallyEqual("k", kKelvin));
  EXPECT_FALSE(canonicallyEqual("a", "A"));
  EXPECT_FALSE(canonicallyEqual("e", kDecomposed));
  EXPECT_EQ(canonicalHash(kComposed), canonicalHash(kDecomposed));
  EXPECT_EQ(canonicalHash("K"), canonicalHash(kKelvin));
}

// The inline shortcut (texts parting at an ASCII byte are never equivalent)
// must agree with comparing the composed forms, including where accents,
// a singleton (KELVIN SIGN) and ill-formed bytes follow the parting.
TEST(Text, CanonicalEqualityAgreesWithComposedForms) {
  const std::vector<std::string> texts = {
      "", "a", "b", "ab", "title", "titles", "K", kKelvin, "Kx", kKelvin + "x", "kx",
      kComposed, kDecomposed, "x" + kComposed, "x" + kDecomposed, "y" + kDecomposed,
      kComposed + "a", kDecomposed + "a", kDecomposed + "b", "e", "e" + kComposed,
      "\xC3", "\xC3x", "\xC3y", "a\x80", "a\x80" + kComposed, "q\xCC\x81\xCC\xA3", "q\xCC\xA3\xCC\x81",
  };
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      SCOPED_TRACE(a + " | " + b);
      EXPECT_EQ(canonicallyEqual(a, b), nfc(a) == nfc(b));
    }
  }
  EXPECT_TRUE(canonicallyEqual("q\xCC\x81\xCC\xA3", "q\xCC\xA3\xCC\x81"));  // marks reorder
}

TEST(Text, OrderByComposedCodePoints) {
  EXPECT_LT(compareCanonical("B", "a"), 0);  // byte order, not case-folded
  EXPECT_LT(compareCanonical("a", "ab"), 0);
  EXPECT_EQ(compareCanonical(kComposed, kDecomposed), 0);
  // Decomposed "e" + accent sorts as U+00E9, after "z".
  EXPECT_GT(compareCanonical(kDecomposed, "z"), 0);
  EXPECT_EQ(compareCanonical("K", kKelvin), 0);
  // Code point order, not UTF-16 order: U+FF61 before U+1F600.
  EXPECT_LT(compareCanonical("\xEF\xBD\xA1", "\xF0\x9F\x98\x80"), 0);
  EXPECT_TRUE(canonicalLess("a", "b"));
}

TEST(Text, Counting) {
  struct Case {
    std::string text;
    std::size_t graphemes, scalars;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"a\r\nb", 3, 4},
      {kDecomposed, 1, 2},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, 2},  // flag: two regional indicators
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1, 5},  // family ZWJ sequence
      {"\xED\x95\x9C\xEA\xB8\x80", 2, 2},  // Hangul syllables
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(graphemeCount(c.text), c.graphemes);
    EXPECT_EQ(scalarCount(c.text), c.scalars);
  }
}

// Cutting text into user-perceived characters, where a cluster's bytes must
// come out whole after characters of every encoded length, four-byte ones
// (two UTF-16 units) included, and ill-formed bytes come out repaired.
TEST(Text, GraphemesCutWholeCharacters) {
  const std::string grinning = "\xF0\x9F\x98\x80";                  // U+1F600
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";       // two regional indicators
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // ZWJ sequence
  struct Case {
    std::string text;
    std::vector<std::string> clusters;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {grinning + kDecomposed + "x", {grinning, kDecomposed, "x"}},
      {flag + family + kComposed, {flag, family, kComposed}},
      {"\xED\x95\x9C" + grinning + "\xEA\xB8\x80", {"\xED\x95\x9C", grinning, "\xEA\xB8\x80"}},
      {"a\xFF" + grinning + "\xC3", {"a", kReplacement, grinning, kReplacement}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(graphemes(c.text), c.clusters);
    EXPECT_EQ(graphemeCount(c.text), c.clusters.size());
  }
}

// Terminal columns by the Unicode properties of each character's scalars:
// wide and fullwidth take two, marks and format characters none.
TEST(Text, DisplayWidthCountsTerminalColumns) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"Plan the trip", 13},
      {"a\r\nb\x1b", 4},                           // CR LF is one character; a control takes one
      {"\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8\xE3\x82\x92\xE9\x80\x81\xE3\x82\x8B", 12},  // 見積書を送る
      {"\xED\x95\x9C\xEA\xB8\x80", 4},               // Hangul syllables
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2},   // one syllable of conjoining jamo
      {"\xEF\xBC\x91\xEF\xBC\x92", 4},               // fullwidth digits
      {"\xEF\xBD\xB1\xEF\xBD\xB2", 2},               // halfwidth katakana
      {"\xF0\x9F\x98\x80", 2},                       // U+1F600, emoji presentation
      {"\xE2\x8C\x9A", 2},                           // U+231A WATCH, emoji presentation
      {"\xE2\x9D\xA4", 1},                           // U+2764 HEART, text presentation by default
      {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 2},       // a flag: two regional indicators
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 2},  // family, ZWJ
      {kDecomposed + "x", 2},                       // e + combining acute is one column
      {kComposed, 1},
      {"\xCC\x81", 0},                               // a combining mark alone
      {"1\xE2\x83\x9D", 1},                          // 1 + COMBINING ENCLOSING CIRCLE
      {"a\xE2\x80\x8B" "b", 2},                        // ZERO WIDTH SPACE (Cf)
      {"\xE2\x80\x8D", 0},                           // ZERO WIDTH JOINER alone
      {"\xE2\x80\xAE" "ab", 2},                      // RIGHT-TO-LEFT OVERRIDE (Cf)
      {"\xE2\x80\xA6\xE2\x97\x8F\xE2\x94\x80", 3},   // … ● ─: East Asian Ambiguous, narrow
      {"a\xFF", 2},                                  // ill-formed: U+FFFD
      {kComposed + "\r\n", 2},                       // CR LF is one character beside others too
  };
  for (const Case& c : cases) EXPECT_EQ(displayWidth(c.text), c.columns) << c.text;
}

// A character takes the columns of all its scalars, as a terminal's wcwidth
// counts them: a spacing vowel sign (Devanagari, Thai SARA AM) takes a column
// of its own beside its consonant, a mark or a zero width space none. Each
// expectation is also what the C library's wcswidth gives under C.UTF-8.
TEST(Text, DisplayWidthCountsEachScalarAsTheTerminalDoes) {
  const testing::UTF8Locale locale;
  ASSERT_TRUE(locale.ok());
  struct Case {
    std::string text;
    int columns;
  };
  const std::vector<Case> cases = {
      {"कि", 2},                        // KA, VOWEL SIGN I (Mc)
      {"किताब पढ़ो", 9},                // NUKTA (Mn) takes none, VOWEL SIGN O (Mc) one
      {"ซื้อน้ำ", 4},                    // tone and vowel marks (Mn) none, SARA AM (Lo) one
      {"กำไร", 4},
      {"كِتَابٌ", 4},                       // Arabic letters one each, their vowel marks none
      {"e\u0301\u0302\u0323", 1},       // stacked combining marks
      {"見\u200B積", 4},                 // ZERO WIDTH SPACE between wide characters
      {"🎉\u200B🎉", 4},
      {"\U0001F1EF", 1},                 // a regional indicator alone
      {"\U0001F1EF\u200B\U0001F1F5", 2},  // two, parted: no flag
      {"a\U0001F3FD", 3},                // a skin tone after a letter is no emoji sequence
      {"\u263A\u200D", 1},              // a joiner with no emoji after it joins nothing
      {"1\u20E3", 1},                    // a keycap without the emoji selector is text
      {"co\u00ADop", 5},                 // SOFT HYPHEN (Cf) is drawn
      {"\u0600\u0661", 2},              // ARABIC NUMBER SIGN (Cf) is drawn over the digit
      {"\u1100\u1161\u11A8", 2},         // conjoining jamo: one syllable
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(displayWidth(c.text)), c.columns) << c.text;
    EXPECT_EQ(testing::terminalColumns(c.text), c.columns) << c.text << " by wcswidth";
  }
}

// An emoji sequence is drawn as one emoji two columns wide, however many
// scalars it has (the C library counts each scalar on its own here).
TEST(Text, DisplayWidthTakesTwoForAnEmojiSequence) {
  for (const std::string sequence : {
           "\u2764\uFE0F",                                  // HEART with the emoji selector
           "1\uFE0F\u20E3",                                 // keycap one
           "#\uFE0F\u20E3",                                 // keycap number sign
           "\U0001F44D\U0001F3FD",                          // thumbs up, medium skin tone
           "\U0001F3F3\uFE0F\u200D\U0001F308",              // rainbow flag
           "\U0001F469\U0001F3FD\u200D\U0001F4BB",          // technologist, a skin tone, ZWJ
           "\U0001F1FA\U0001F1F8",                          // a flag
       }) {
    EXPECT_EQ(displayWidth(sequence), 2u) << sequence;
    EXPECT_EQ(displayWidth("a" + sequence + "b"), 4u) << sequence;
  }
}

// The first characters of a text, whole, looking at a bounded part of it.
TEST(Text, LeadingGraphemesKeepWholeCharacters) {
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string acute = "\xCC\x81";  // U+0301, combining
  std::string stacked = "e";
  for (int i = 0; i < 40; ++i) stacked += acute;  // one character of 81 bytes
  struct Case {
    std::string text;
    std::size_t count;
    std::optional<std::string> leading;
  };
  const std::vector<Case> cases = {
      {"abc", 3, std::nullopt},
      {"abcd", 3, "abc"},
      {family + family, 2, std::nullopt},
      {family + family + "x", 2, family + family},
      {"a\r\nb", 2, "a\r\n"},
      {"a\xFF" + std::string("bc"), 2, "a" + kReplacement},
      // Past 32 bytes a character, a very long one is cut.
      {stacked + "x", 1, stacked.substr(0, 63)},
      {"x" + stacked + stacked + "y", 2, "x" + stacked},
  };
  for (const Case& c : cases) EXPECT_EQ(leadingGraphemes(c.text, c.count), c.leading) << c.text;

  std::string huge(50'000'000, 'a');
  EXPECT_EQ(leadingGraphemes(huge, 4096), std::string(4096, 'a'));
}

TEST(Text, Trims) {
  const std::string nbsp = "\xC2\xA0";
  const std::string lineSeparator = "\xE2\x80\xA8";
  const std::string ideographicSpace = "\xE3\x80\x80";
  EXPECT_EQ(trimSpacesAndTabs(" \t a b \t "), "a b");
  EXPECT_EQ(trimSpacesAndTabs("\na\n"), "\na\n");
  EXPECT_EQ(trimSpacesAndTabs(nbsp + "a"), nbsp + "a");
  EXPECT_EQ(trimSpacesAndTabs(" \t "), "");

  EXPECT_EQ(trimWhitespace(nbsp + ideographicSpace + "\t a " + nbsp), "a");
  EXPECT_EQ(trimWhitespace("\na\n"), "\na\n");
  EXPECT_EQ(trimWhitespace(lineSeparator + "a"), lineSeparator + "a");

  EXPECT_EQ(trimWhitespaceAndNewlines("\r\n\t\v\f " + nbsp + lineSeparator + "\xC2\x85" + "a b" +
                                      "\xE2\x80\xA9\n"),
            "a b");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
  // A zero-width space is not white space (its category is Cf).
  EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  // Non-space letters at the ends survive, including multi-byte ones.
  EXPECT_EQ(trimWhitespaceAndNewlines(kComposed + " " + kComposed), kComposed + " " + kComposed);
}

TEST(Text, TrimsKeepIllFormedBytesAtTheEnds) {
  // An ill-formed part reads as U+FFFD, which is no space: it ends a trim.
  EXPECT_EQ(trimWhitespace("\t\xFF "), "\xFF");
  EXPECT_EQ(trimWhitespaceAndNewlines("\n \xE2\x80\n"), "\xE2\x80");
  EXPECT_EQ(trimWhitespaceAndNewlines("\xC3 a \xC3"), "\xC3 a \xC3");
}

}  // namespace
}  // namespace ovra::text
