/*
 * Reduces a note text to two task counts and one plain line in a single pass. Each trimmed line is
 * tried as a task item first, and the counts run on to the end of the text. Other lines matter
 * only until a first line is found, with plain() removing their marks.
 */
#include "notes/notes_summary.h"

#include <vector>

#include "notes/markdown_blocks.h"
#include "platform/regex.h"
#include "platform/text.h"

namespace ovra {
namespace {

constexpr std::string_view kTaskPattern = R"([-*+]\s+\[([ xX])\]\s*(.*))";

// The lines as markdown splits them (a CR LF pair does not split), without
// the empty ones.
std::vector<std::string> nonEmptyLines(std::string_view text) {
  std::vector<std::string> out = MarkdownBlocks::lines(text);
  std::erase_if(out, [](const std::string& line) { return line.empty(); });
  return out;
}

}  // namespace

NotesSummary::NotesSummary(std::string_view text) {
  for (const std::string& piece : nonEmptyLines(text)) {
    const std::string_view line = text::trimWhitespace(piece);
    if (const auto groups = regex::wholeMatch(kTaskPattern, line)) {
      ++total;
      // The groups start with the first capture, the box content, so both "x" and "X" count as
      // checked.
      if ((*groups)[0] != " ") ++checked;
      if (!firstLine && !(*groups)[1].empty()) firstLine = plain((*groups)[1]);
      continue;
    }
    if (firstLine || line.starts_with("```")) continue;
    std::string shown = plain(line);
    if (!shown.empty()) firstLine = std::move(shown);
  }
}

std::string NotesSummary::plain(std::string_view line) {
  // Leading marks go in this order, each anchored at the start: "## - **Plan**" becomes "-
  // **Plan**", then "**Plan**", and finally "Plan".
  std::string out = regex::replaceAll(R"(^#{1,6}\s+)", line, "");
  out = regex::replaceAll(R"(^([-*+]|\d+[.)])\s+)", out, "");
  out = regex::replaceAll(R"(^>\s?)", out, "");
  out = regex::replaceAll(R"(\[([^\]]+)\]\([^)]*\))", out, "$1");
  out = regex::replaceAll(R"((\*\*|__|~~|`|\*|_))", out, "");
  return std::string(text::trimWhitespace(out));
}

}  // namespace ovra
