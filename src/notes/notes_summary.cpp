#include "notes/notes_summary.h"

#include <vector>

#include "platform/regex.h"
#include "platform/text.h"

namespace ovra {
namespace {

constexpr std::string_view kTaskPattern = R"([-*+]\s+\[([ xX])\]\s*(.*))";

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view piece = text.substr(0, end);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

NotesSummary::NotesSummary(std::string_view text) {
  for (const std::string_view piece : nonEmptyLines(text)) {
    const std::string_view line = text::trimWhitespace(piece);
    if (const auto groups = regex::wholeMatch(kTaskPattern, line)) {
      ++total;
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
  std::string out = regex::replaceAll(R"(^#{1,6}\s+)", line, "");
  out = regex::replaceAll(R"(^([-*+]|\d+[.)])\s+)", out, "");
  out = regex::replaceAll(R"(^>\s?)", out, "");
  out = regex::replaceAll(R"(\[([^\]]+)\]\([^)]*\))", out, "$1");
  out = regex::replaceAll(R"((\*\*|__|~~|`|\*|_))", out, "");
  return std::string(text::trimWhitespace(out));
}

}  // namespace ovra
