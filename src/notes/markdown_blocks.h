// MarkdownBlocks: the line-by-line reader of markdown-like note texts. Every
// line ("\n" splits; a CR LF pair is one character and does not) gives at most
// one block: a heading ("#" to "######" and a space), a bullet ("- ", "* ",
// "+ "), a task item (a bullet with "[ ]", "[x]" or "[X]"), a numbered item
// (one to nine number characters, "." or ")" and a space), a quote (">"), a
// paragraph, or, between "```" fences, a code line kept as written. Blank
// lines outside code give no block. List items carry their indentation depth
// (two spaces or one tab per level).
//
// toggleTask() checks or unchecks the box of a task line and keeps every other
// byte of the text. Pure; nothing here fails.
#ifndef OVRA_NOTES_MARKDOWN_BLOCKS_H_
#define OVRA_NOTES_MARKDOWN_BLOCKS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovra {

struct MarkdownBlock {
  struct Heading {
    int level = 1;  // 1 ... 6
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  struct Ordered {
    std::string marker;  // the digits and "." or ")", e.g. "12)"
    friend bool operator==(const Ordered&, const Ordered&) = default;
  };
  struct Task {
    bool checked = false;
    friend bool operator==(const Task&, const Task&) = default;
  };
  struct Paragraph {
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
  };
  struct Bullet {
    friend bool operator==(const Bullet&, const Bullet&) = default;
  };
  struct Quote {
    friend bool operator==(const Quote&, const Quote&) = default;
  };
  struct Code {
    friend bool operator==(const Code&, const Code&) = default;
  };
  using Kind = std::variant<Heading, Ordered, Task, Paragraph, Bullet, Quote, Code>;

  // The zero-based line number (blank lines counted); also the block's id.
  std::size_t line = 0;
  Kind kind;
  // The content to show, without its marker.
  std::string text;
  // The indentation level of list items; 0 for other kinds.
  std::size_t depth = 0;

  std::size_t id() const { return line; }
  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

struct MarkdownBlocks {
  MarkdownBlocks() = delete;

  static std::vector<MarkdownBlock> parse(std::string_view text);
  // The text with the box of line `line` toggled ("[x]" when checking, "[ ]"
  // when unchecking); absent when that line is no task item. Fences are not
  // looked at.
  static std::optional<std::string> toggleTask(std::string_view text, std::ptrdiff_t line);
  // More blocks than `limit`, or more characters in all texts together than
  // `characters`.
  static bool isLong(const std::vector<MarkdownBlock>& blocks, std::size_t limit,
                     std::size_t characters);

  // The lines of a text, split at every "\n" character (a CR LF pair is one
  // character and does not split); n line feeds give n + 1 lines.
  static std::vector<std::string> lines(std::string_view text);
};

}  // namespace ovra

#endif  // OVRA_NOTES_MARKDOWN_BLOCKS_H_
