#include "board/dropped_task.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(DroppedTaskTest, HeadAndRest) {
  EXPECT_EQ(DroppedTask::make("  Buy milk  \r\n\r\n  two litres  "), (DroppedTask{"Buy milk", "two litres"}));
  EXPECT_EQ(DroppedTask::make("\n\t\nTitle\n\n a \n\n b\t\n\n"), (DroppedTask{"Title", "a\n\nb"}));
  EXPECT_EQ(DroppedTask::make("Only"), (DroppedTask{"Only", ""}));
  EXPECT_FALSE(DroppedTask::make("").has_value());
  EXPECT_FALSE(DroppedTask::make(" \n\t\r\n\u00a0 ").has_value());
}

TEST(DroppedTaskTest, BareLinkBecomesNamedMarkdownLink) {
  EXPECT_EQ(DroppedTask::make("https://www.example.org/docs/"),
            (DroppedTask{"example.org/docs", "[example.org/docs](https://www.example.org/docs/)"}));
  // Parentheses in the address are escaped so the markdown link stays whole;
  // the name decodes percent escapes.
  EXPECT_EQ(DroppedTask::make("  HTTP://Example.org/a_(b)/caf%C3%A9  "),
            (DroppedTask{"Example.org/a_(b)/café",
                         "[Example.org/a_(b)/café](HTTP://Example.org/a_%28b%29/caf%C3%A9)"}));
  // A link followed by a second line is ordinary text.
  EXPECT_EQ(DroppedTask::make("https://example.org\nread later"),
            (DroppedTask{"https://example.org", "read later"}));
}

TEST(DroppedTaskTest, NeverABlankTitle) {
  // The readable name of these links is empty or blank: the address is the title.
  EXPECT_EQ(DroppedTask::make("http://www./"), (DroppedTask{"http://www./", ""}));
  EXPECT_EQ(DroppedTask::make("https://%20/"), (DroppedTask{"https://%20/", ""}));
  // A lone carriage return or a line separator is no head.
  EXPECT_FALSE(DroppedTask::make("\r").has_value());
  EXPECT_EQ(DroppedTask::make("\r\n\u2028\nTitle\n\r"), (DroppedTask{"Title", ""}));
}

TEST(DroppedTaskTest, WhatIsALink) {
  EXPECT_EQ(DroppedTask::link("https://example.org"), "https://example.org");
  EXPECT_EQ(DroppedTask::link("http://user@[::1]:8080/x"), "http://user@[::1]:8080/x");
  EXPECT_FALSE(DroppedTask::link("https://example.org/a b").has_value());
  EXPECT_FALSE(DroppedTask::link("ftp://example.org/file").has_value());
  EXPECT_FALSE(DroppedTask::link("example.org").has_value());
  EXPECT_FALSE(DroppedTask::link("mailto:me@example.org").has_value());
  EXPECT_FALSE(DroppedTask::link("https:///path").has_value());
  EXPECT_FALSE(DroppedTask::link("https://:80/").has_value());
  EXPECT_FALSE(DroppedTask::link("https://exa%mple.org").has_value());
  // An address that is no link is an ordinary title.
  EXPECT_EQ(DroppedTask::make("ftp://example.org/file"), (DroppedTask{"ftp://example.org/file", ""}));
}

TEST(DroppedTaskTest, NameOfAnAddress) {
  EXPECT_EQ(DroppedTask::name("https://www.example.org///"), "example.org");
  EXPECT_EQ(DroppedTask::name("HTTPS://WWW.Example.org/X"), "Example.org/X");
  EXPECT_EQ(DroppedTask::name("http://https://x"), "https://x");  // each prefix once, in order
  EXPECT_EQ(DroppedTask::name("https://example.org/%E2%82%AC"), "example.org/€");
  // Escapes that do not decode to UTF-8 text stay as they are.
  EXPECT_EQ(DroppedTask::name("https://example.org/%FF"), "example.org/%FF");
}

TEST(DroppedTaskTest, LongHeadIsShortenedByCharacters) {
  const std::string line = repeat("a", 200);
  const auto task = DroppedTask::make(line);
  ASSERT_TRUE(task.has_value());
  EXPECT_EQ(task->title, repeat("a", 119) + "…");
  EXPECT_EQ(task->notes, line);

  // 120 characters fit; 121 do not. Characters, not bytes: "é" is two bytes,
  // and a flag of two scalars is one character.
  EXPECT_EQ(DroppedTask::make(repeat("é", 120))->title, repeat("é", 120));
  const std::string flags = repeat("\U0001F1E9\U0001F1EA", 121);
  EXPECT_EQ(DroppedTask::make(flags + "\nmore")->title, repeat("\U0001F1E9\U0001F1EA", 119) + "…");
  EXPECT_EQ(DroppedTask::make(flags + "\nmore")->notes, flags + "\n\nmore");

  // The cut is trimmed of white space before the ellipsis.
  const std::string spaced = repeat("b", 118) + "   " + repeat("c", 10);
  EXPECT_EQ(DroppedTask::make(spaced)->title, repeat("b", 118) + "…");
}

TEST(DroppedTaskTest, LongLinkNameIsShortenedInTitleAndLink) {
  const std::string address = "https://example.org/" + repeat("p", 120);
  const std::string name = "example.org/" + repeat("p", 107) + "…";
  EXPECT_EQ(DroppedTask::make(address), (DroppedTask{name, "[" + name + "](" + address + ")"}));
}

}  // namespace
}  // namespace ovra
