/*
 * Turns a note text into blocks for display and flips single task boxes in the raw text. parse()
 * and toggleTask() share lines() as their splitter, so the line number of a block names the same
 * line when it is passed back to toggle it. parse() goes through the lines once, remembering only
 * whether a fence is open, and gives each non-blank line outside code to blockOf(). The helpers
 * behind that return absent for a line that is not theirs and leave the line number at 0 for
 * parse() to fill in.
 */
#include "notes/markdown_blocks.h"

#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kBulletMarkers[] = {"- ", "* ", "+ "};

// Counts in half levels, a space as one and a tab as two, and rounds down: three spaces give depth
// 1, and so do a tab and a space.
std::size_t indentationDepth(std::string_view line) {
  std::size_t count = 0;
  for (const char c : line) {
    if (c == ' ') {
      count += 1;
    } else if (c == '\t') {
      count += 2;
    } else {
      break;
    }
  }
  return count / 2;
}

std::optional<MarkdownBlock> heading(std::string_view line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  // Seven hashes or a missing space make the line a paragraph. So does a bare "#", because
  // trimming has already removed any space after it.
  if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ') return std::nullopt;
  return MarkdownBlock{0, MarkdownBlock::Heading{static_cast<int>(hashes)},
                       std::string(line.substr(hashes + 1)), 0};
}

// The check state of a box at the start of `rest`, when there is one.
std::optional<bool> taskBox(std::string_view rest) {
  // The bare form is needed because trimming takes the space after the box of an item without
  // text.
  if (rest.starts_with("[ ] ") || rest == "[ ]") return false;
  if (rest.starts_with("[x] ") || rest.starts_with("[X] ") || rest == "[x]" || rest == "[X]") {
    return true;
  }
  return std::nullopt;
}

std::optional<std::string_view> bulletMarker(std::string_view line) {
  for (const std::string_view marker : kBulletMarkers) {
    if (line.starts_with(marker)) return marker;
  }
  return std::nullopt;
}

std::optional<MarkdownBlock> bulletOrTask(std::string_view line, std::size_t depth) {
  if (!bulletMarker(line)) return std::nullopt;
  // Every marker is two bytes long; a marker of another length would need changes here and in
  // toggleTask().
  const std::string_view rest = line.substr(2);
  if (const std::optional<bool> checked = taskBox(rest)) {
    return MarkdownBlock{0, MarkdownBlock::Task{*checked}, std::string(text::trimWhitespace(rest.substr(3))),
                         depth};
  }
  return MarkdownBlock{0, MarkdownBlock::Bullet{}, std::string(rest), depth};
}

std::optional<MarkdownBlock> ordered(std::string_view line, std::size_t depth) {
  // Number characters outside ASCII take several bytes, so the limit of nine counts characters
  // while the byte total finds the position after them. For "12) milk" both are 2, the marker is
  // "12)" and the text starts at byte 4.
  const std::vector<std::string> characters = text::graphemes(line);
  std::size_t digits = 0;
  std::size_t bytes = 0;
  while (digits < characters.size() && text::isNumber(text::firstScalar(characters[digits]))) {
    bytes += characters[digits].size();
    ++digits;
  }
  // The last test also guards the reads of line[bytes] and line[bytes + 1] below.
  if (digits < 1 || digits > 9 || bytes + 1 >= line.size()) return std::nullopt;
  const char close = line[bytes];
  if ((close != '.' && close != ')') || line[bytes + 1] != ' ') return std::nullopt;
  return MarkdownBlock{0, MarkdownBlock::Ordered{std::string(line.substr(0, bytes + 1))},
                       std::string(line.substr(bytes + 2)), depth};
}

MarkdownBlock blockOf(std::string_view trimmed, std::size_t depth) {
  if (std::optional<MarkdownBlock> block = heading(trimmed)) return *block;
  if (std::optional<MarkdownBlock> block = bulletOrTask(trimmed, depth)) return *block;
  if (std::optional<MarkdownBlock> block = ordered(trimmed, depth)) return *block;
  if (trimmed.starts_with(">")) {
    return MarkdownBlock{0, MarkdownBlock::Quote{}, std::string(text::trimWhitespace(trimmed.substr(1))), 0};
  }
  return MarkdownBlock{0, MarkdownBlock::Paragraph{}, std::string(trimmed), 0};
}

}  // namespace

std::vector<std::string> MarkdownBlocks::lines(std::string_view text) {
  // A line feed is a character of its own except right after a carriage
  // return, with which it forms one; no other character holds a line feed.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is added even when empty, so "a\n" gives "a" and "", and joining the lines with line
  // feeds restores the text exactly.
  out.emplace_back(text.substr(start));
  return out;
}

std::vector<MarkdownBlock> MarkdownBlocks::parse(std::string_view text) {
  std::vector<MarkdownBlock> blocks;
  bool inCode = false;
  const std::vector<std::string> all = lines(text);
  for (std::size_t number = 0; number < all.size(); ++number) {
    const std::string& line = all[number];
    const std::string_view trimmed = text::trimWhitespace(line);
    // Any line starting with the fence switches the state and gives no block, whatever follows the
    // backticks. A fence left open makes the rest of the text code.
    if (trimmed.starts_with(kFence)) {
      inCode = !inCode;
    } else if (inCode) {
      blocks.push_back(MarkdownBlock{number, MarkdownBlock::Code{}, line, 0});
    } else if (!trimmed.empty()) {
      // The depth comes from the untrimmed line, since trimming removes the indentation.
      MarkdownBlock block = blockOf(trimmed, indentationDepth(line));
      block.line = number;
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

std::optional<std::string> MarkdownBlocks::toggleTask(std::string_view text, std::ptrdiff_t line) {
  std::vector<std::string> all = lines(text);
  if (line < 0 || static_cast<std::size_t>(line) >= all.size()) return std::nullopt;
  std::string& target = all[static_cast<std::size_t>(line)];
  const std::size_t indent = target.find_first_not_of(" \t") == std::string::npos
                                 ? target.size()
                                 : target.find_first_not_of(" \t");
  const std::string_view body = std::string_view(target).substr(indent);
  const std::optional<std::string_view> marker = bulletMarker(body);
  if (!marker) return std::nullopt;
  const std::string_view rest = body.substr(2);
  const std::optional<bool> checked = taskBox(rest);
  if (!checked) return std::nullopt;
  // The right side is built as a new string before the assignment, which matters because rest is a
  // view into target. Indentation, marker and tail are copied unchanged: "  - [x] milk" becomes "
  // - [ ] milk".
  target = target.substr(0, indent) + std::string(*marker) + (*checked ? "[ ]" : "[x]") +
           std::string(rest.substr(3));
  std::string out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) out += '\n';
    out += all[i];
  }
  return out;
}

bool MarkdownBlocks::isLong(const std::vector<MarkdownBlock>& blocks, std::size_t limit,
                            std::size_t characters) {
  // Exactly `limit` blocks are not long yet. Testing this first spares counting characters for a
  // text with many blocks.
  if (blocks.size() > limit) return true;
  std::size_t total = 0;
  for (const MarkdownBlock& block : blocks) total += text::graphemeCount(block.text);
  return total > characters;
}

}  // namespace ovra
