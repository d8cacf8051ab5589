/*
 * Checks the short summary of a note, which holds its first line with readable text and its counts
 * of checked and total tasks, and the plain function that strips Markdown marks from a line.
 */
#include "notes/notes_summary.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

NotesSummary summary(std::optional<std::string> firstLine, std::size_t checked, std::size_t total) {
  NotesSummary s;
  s.firstLine = std::move(firstLine);
  s.checked = checked;
  s.total = total;
  return s;
}

TEST(NotesSummary, CountsTasksAndFindsTheFirstLine) {
  // A line that is empty once its marks are gone, such as "**" or "* [X]", is passed over for the
  // first line, but its box still counts.
  const struct {
    std::string text;
    NotesSummary expected;
  } cases[] = {
      {"- [x] a\n- [ ] b", summary("a", 1, 2)},
      {"# Title\ntext", summary("Title", 0, 0)},
      {"```\nlet x = 1\n```", summary("let x = 1", 0, 0)},
      {"\n\n  **\n* [X]\n+  [ ]   then", summary("then", 1, 2)},
      {"intro\n- [x] **bold** item", summary("intro", 1, 1)},
      {"", summary(std::nullopt, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(NotesSummary(c.text), c.expected) << c.text;
  EXPECT_TRUE(NotesSummary("").isEmpty());
  // A task without text is enough to make the summary non-empty.
  EXPECT_FALSE(NotesSummary("- [ ]").isEmpty());
}

TEST(NotesSummary, PlainDropsMarks) {
  const struct {
    const char* line;
    const char* plain;
  } cases[] = {
      {"**Bold** and [link](url)", "Bold and link"},
      {"> - item", "- item"},  // the list marker step runs before the quote step
      {"snake_case", "snakecase"},
      {"### 12) `code` ~~gone~~ ", "code gone"},
      {"[a](x) [b]()", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(NotesSummary::plain(c.line), c.plain) << c.line;
}

}  // namespace
}  // namespace ovra
