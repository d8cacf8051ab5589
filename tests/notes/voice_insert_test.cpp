/*
 * Checks how dictated text is fitted into a field at the caret: which separator goes around it,
 * whether its first letter is lowered and whether its last full stop stays. One table drives the
 * checks, and each row gives the whole field afterwards and the range that was inserted.
 */
#include "notes/voice_insert.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

using Style = VoiceInsert::Style;

// The range includes the separators that were added. "And bread." at 8 in "Buy milk" inserts " and
// bread.", so it starts at 8 and is 11 long.
struct InsertCase {
  std::string dictation;
  std::string field;
  std::size_t caret;
  Style style;
  std::string text;      // the field afterwards
  std::size_t location;  // UTF-16
  std::size_t length;    // UTF-16
};

TEST(VoiceInsert, InsertsWithSeparatorsAndCasing) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  const InsertCase cases[] = {
      {"Hello", "", 0, Style::inlineField, "Hello", 0, 5},
      {"And bread.", "Buy milk", 8, Style::inlineField, "Buy milk and bread.", 8, 11},
      {"Next point.", "Done.", 5, Style::multiline, "Done.\nNext point.", 5, 12},
      {"Next point.", "Done.", 5, Style::inlineField, "Done. Next point.", 5, 12},
      {"Red.", "a car", 2, Style::inlineField, "a red car", 2, 4},
      {"Wait...", "a car", 2, Style::inlineField, "a wait... car", 2, 8},
      {"It", "see,", 3, Style::inlineField, "see it,", 3, 3},
      {"NASA", "ask", 3, Style::inlineField, "ask NASA", 3, 5},
      {"I think", "so", 2, Style::inlineField, "so I think", 2, 8},
      {"I'm in", "so", 2, Style::inlineField, "so I'm in", 2, 7},
      {"Milk", "Shopping\n", 9, Style::multiline, "Shopping\nmilk", 9, 4},
      {"one\n\n two ", "", 0, Style::inlineField, "one two", 0, 7},
      {"one\ntwo", "", 0, Style::multiline, "one\ntwo", 0, 7},
      {"Go", "end", 99, Style::inlineField, "end go", 3, 3},  // caret beyond the end
      {"Hi", "a" + emoji, 2, Style::inlineField, "a hi " + emoji, 1, 4},  // inside the surrogate pair
      {"Привет", "Скажи", 5, Style::inlineField, "Скажи привет", 5, 7},
      {"x", "e\xCC\x81" "b", 1, Style::inlineField, "x e\xCC\x81" "b", 0, 2},  // inside a cluster
  };
  for (const InsertCase& c : cases) {
    const std::optional<VoiceInsert> result = VoiceInsert::make(c.dictation, c.field, c.caret, c.style);
    ASSERT_TRUE(result) << c.dictation;
    EXPECT_EQ(result->text, c.text) << c.dictation << " into " << c.field;
    EXPECT_EQ(result->location, c.location) << c.dictation;
    EXPECT_EQ(result->length, c.length) << c.dictation;
    EXPECT_EQ(result->caret(), c.location + c.length);
  }
}

TEST(VoiceInsert, BlankDictationInsertsNothing) {
  // Absent, not an unchanged field, so a caller can tell that nothing was dictated.
  EXPECT_FALSE(VoiceInsert::make(" \n\t", "text", 0, Style::multiline));
  EXPECT_FALSE(VoiceInsert::make("\n \n", "text", 0, Style::inlineField));
}

}  // namespace
}  // namespace ovra
