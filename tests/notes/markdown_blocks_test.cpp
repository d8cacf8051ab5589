/*
 * Checks how note text is split into Markdown blocks, how a task box is toggled in the raw text,
 * and when a list of blocks counts as long. A block carries the number of its source line, counted
 * from 0, and toggleTask takes such a number, so blank lines and fence lines must be counted even
 * though they give no block.
 */
#include "notes/markdown_blocks.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

using B = MarkdownBlock;

B block(std::size_t line, B::Kind kind, std::string text, std::size_t depth = 0) {
  return B{line, std::move(kind), std::move(text), depth};
}

TEST(MarkdownBlocks, ParsesOneBlockPerLine) {
  // Two spaces or one tab make one level of depth, and a single space makes none. A heading needs
  // one to six marks and a space, of which only the first is removed. Ten digits are too many for
  // an ordered item, and "- [y]" stays a bullet.
  const struct {
    std::string line;
    std::vector<B> blocks;
  } cases[] = {
      {"## Title", {block(0, B::Heading{2}, "Title")}},
      {"#  Two spaces", {block(0, B::Heading{1}, " Two spaces")}},
      {"#Title", {block(0, B::Paragraph{}, "#Title")}},
      {"####### seven", {block(0, B::Paragraph{}, "####### seven")}},
      {"#", {block(0, B::Paragraph{}, "#")}},
      {"  - item", {block(0, B::Bullet{}, "item", 1)}},
      {"\t\t* item", {block(0, B::Bullet{}, "item", 2)}},
      {" + item", {block(0, B::Bullet{}, "item", 0)}},
      {"- [x] Done", {block(0, B::Task{true}, "Done")}},
      {"- [X]   spaced ", {block(0, B::Task{true}, "spaced")}},
      {"- [ ]", {block(0, B::Task{false}, "")}},
      {"- [y] x", {block(0, B::Bullet{}, "[y] x")}},
      {"10) Tenth", {block(0, B::Ordered{"10)"}, "Tenth")}},
      {"  3. third", {block(0, B::Ordered{"3."}, "third", 1)}},
      {"1234567890. big", {block(0, B::Paragraph{}, "1234567890. big")}},
      {"1.5 litres", {block(0, B::Paragraph{}, "1.5 litres")}},
      {"    > quoted ", {block(0, B::Quote{}, "quoted")}},
      {"", {}},
      {"\n\n\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownBlocks::parse(c.line), c.blocks) << c.line;
}

TEST(MarkdownBlocks, FencedCodeKeepsItsLinesAndACarriageReturnDoesNotSplit) {
  const std::string text = "intro\n```\n  code  \n\n```\n- after\r\nsame line";
  EXPECT_EQ(MarkdownBlocks::parse(text),
            (std::vector<B>{block(0, B::Paragraph{}, "intro"), block(2, B::Code{}, "  code  "),
                            block(3, B::Code{}, ""), block(5, B::Bullet{}, "after\r\nsame line")}));
  // A fence that is never closed runs to the end of the text.
  EXPECT_EQ(MarkdownBlocks::parse("a\n```\nb\nc"),
            (std::vector<B>{block(0, B::Paragraph{}, "a"), block(2, B::Code{}, "b"), block(3, B::Code{}, "c")}));
}

TEST(MarkdownBlocks, TogglesTheBoxOfATaskLineOnly) {
  EXPECT_EQ(MarkdownBlocks::toggleTask("top\n  * [ ] buy\nend\n", 1), "top\n  * [x] buy\nend\n");
  EXPECT_EQ(MarkdownBlocks::toggleTask("- [X]", 0), "- [ ]");
  EXPECT_EQ(MarkdownBlocks::toggleTask("\xFF\r\n- [ ] not a line\n- [ ] b", 1), "\xFF\r\n- [ ] not a line\n- [x] b");
  EXPECT_EQ(MarkdownBlocks::toggleTask("\t+ [x] done it", 0), "\t+ [ ] done it");
  // Toggling looks at the line alone and does not track fences, although parse reads this line as
  // code.
  EXPECT_EQ(MarkdownBlocks::toggleTask("```\n- [ ] in code\n```", 1), "```\n- [x] in code\n```");
  EXPECT_EQ(MarkdownBlocks::toggleTask("# - [ ] heading", 0), std::nullopt);
  EXPECT_EQ(MarkdownBlocks::toggleTask("- [y] x", 0), std::nullopt);
  EXPECT_EQ(MarkdownBlocks::toggleTask("a\nb\nc", 7), std::nullopt);
  EXPECT_EQ(MarkdownBlocks::toggleTask("a", -1), std::nullopt);
}

TEST(MarkdownBlocks, LongByBlocksOrByCharacters) {
  // The last two letters take two bytes each, so counting bytes would give 8. Both limits are
  // inclusive: three blocks and six characters are not yet long.
  const std::vector<B> blocks = MarkdownBlocks::parse("ab\ncd\nеф");  // six characters
  EXPECT_FALSE(MarkdownBlocks::isLong(blocks, 3, 6));
  EXPECT_TRUE(MarkdownBlocks::isLong(blocks, 2, 6));
  EXPECT_TRUE(MarkdownBlocks::isLong(blocks, 3, 5));
}

}  // namespace
}  // namespace ovra
