/*
 * Checks the regex functions, which use ICU syntax on UTF-8 text. search tells a match, no match,
 * a bad pattern and a timeout apart. The other functions fold failures into a plain answer: false,
 * nothing, or the text unchanged.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

TEST(RegexTest, SearchesAnywhereWithIcuSyntax) {
  struct Case {
    const char* pattern;
    const char* text;
    regex::Outcome expected;
  };
  const Case cases[] = {
      {"b", "abc", regex::Outcome::match},
      {"^b", "abc", regex::Outcome::noMatch},
      {R"(^\d{4}$)", "2024", regex::Outcome::match},
      // ICU's \d is any decimal digit, not ASCII only.
      {R"(^\d{2}$)", "\xD9\xA1\xD9\xA2", regex::Outcome::match},
      // "$" also matches before a final line break.
      {"^a$", "a\n", regex::Outcome::match},
      {R"(\p{Lu})", "ёЖ", regex::Outcome::match},
      {"(", "(", regex::Outcome::invalidPattern},
      {"[z-a]", "a", regex::Outcome::invalidPattern},
      {"", "", regex::Outcome::match},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(regex::search(c.pattern, c.text), c.expected);
    // A second search goes through the cache and answers the same.
    EXPECT_EQ(regex::search(c.pattern, c.text), c.expected);
  }
  EXPECT_FALSE(regex::isValid("a{2,1}"));
  EXPECT_TRUE(regex::isValid("a{1,2}"));
}

TEST(RegexTest, CatastrophicBacktrackingTimesOut) {
  // The nested repeats can split a run of n letters in 2^(n-1) ways, and the final "b" makes every
  // split fail. With 64 letters, trying them all would practically never end.
  std::string text(64, 'a');
  text += 'b';
  EXPECT_EQ(regex::search("^(a+)+$", text), regex::Outcome::timedOut);
  EXPECT_EQ(regex::search("^(a|a)*$", text, 1), regex::Outcome::timedOut);
  // contains has no way to report a timeout, so it answers false.
  EXPECT_FALSE(regex::contains("^(a+)+$", text));
}

TEST(RegexTest, IllFormedTextIsSearchedAsReplacementCharacters) {
  // The literal is split because "\xFFb" would be read as one hex escape.
  EXPECT_EQ(regex::search("^a\uFFFDb$", "a\xFF" "b"), regex::Outcome::match);
}


TEST(RegexTest, WholeMatchGivesItsGroups) {
  using Groups = std::vector<std::string>;
  // The groups leave out the whole match, so the first element is group 1.
  EXPECT_EQ(regex::wholeMatch(R"([-*+]\s+\[([ xX])\]\s*(.*))", "- [x] milk"), (Groups{"x", "milk"}));
  // A group that took no part still has its place, as an empty string.
  EXPECT_EQ(regex::wholeMatch(R"(a(b)?)", "a"), (Groups{""}));
  EXPECT_EQ(regex::wholeMatch(R"(\d+)", "12a"), std::nullopt);  // a prefix is no whole match
  EXPECT_EQ(regex::wholeMatch(R"(()", "("), std::nullopt);
}

TEST(RegexTest, ReplaceAllUsesGroupReferences) {
  EXPECT_EQ(regex::replaceAll(R"(\[([^\]]+)\]\([^)]*\))", "see [a](x) and [b](y)", "$1"), "see a and b");
  // "^" holds just at the start of the text, so one quote mark goes and the second stays.
  EXPECT_EQ(regex::replaceAll(R"(^>\s?)", "> > q", ""), "> q");
  // The pattern is a lone "(", which is invalid, so the text comes back as it was.
  EXPECT_EQ(regex::replaceAll(R"(()", "keep", ""), "keep");
}

}  // namespace
}  // namespace ovra
