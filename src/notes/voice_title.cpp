#include "notes/voice_title.h"

#include <vector>

#include "platform/character_breaks.h"
#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

bool isTitleSentenceEnd(char32_t scalar) {
  return scalar == U'.' || scalar == U'!' || scalar == U'?' || scalar == U'…';
}

bool atEndOrBeforeWhiteSpace(std::string_view text, std::size_t offset) {
  return offset == text.size() || text::isWhiteSpace(text::scalarAt(text, offset).scalar);
}

}  // namespace

// Only a line break or a sentence mark standing as a character of its own
// can end a sentence, so the scan reads scalars and asks the character rules
// only where one of them stands: the cost is one pass over the bytes.
std::size_t VoiceTitle::sentenceEnd(std::string_view text) {
  text::CharacterBreaks breaks(text);
  for (std::size_t offset = 0; offset < text.size();) {
    const auto [scalar, after] = text::scalarAt(text, offset);
    if (text::isLineBreak(scalar) && breaks.isBoundary(offset)) return offset;
    if (isTitleSentenceEnd(scalar) && atEndOrBeforeWhiteSpace(text, after) && breaks.isBoundary(offset) &&
        breaks.next(offset) == after) {
      return after;
    }
    offset = after;
  }
  return text.size();
}

std::string VoiceTitle::cut(std::string_view title) {
  text::CharacterBreaks breaks(title);
  const std::string_view head = title.substr(0, breaks.advance(0, limit));
  std::vector<std::string_view> pieces;
  std::string_view rest = head;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view piece = rest.substr(0, space);
    if (!piece.empty()) pieces.push_back(piece);
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  std::string kept;
  if (pieces.size() >= 2) {
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      if (i > 0) kept += ' ';
      kept += pieces[i];
    }
  } else {
    kept = head;
  }
  std::string out(text::trimPunctuationAndWhitespace(kept));
  out += "…";
  return out;
}

std::optional<VoiceTitle> VoiceTitle::make(std::string_view transcript) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(transcript);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t end = sentenceEnd(trimmed);
  std::string title(text::trimWhitespaceAndNewlines(trimmed.substr(0, end)));
  std::string notes(text::trimWhitespaceAndNewlines(trimmed.substr(end)));
  // Whether the title goes on past the limit is settled by its first
  // characters; a long title is not counted whole.
  if (text::CharacterBreaks(title).advance(0, limit) < title.size()) {
    title = cut(title);
    notes = std::string(trimmed);
  }
  while (!title.empty() && title.back() == '.') title.pop_back();
  if (title.empty()) return std::nullopt;
  const std::size_t first = text::CharacterBreaks(title).next(0);
  std::string raised = text::uppercased(std::string_view(title).substr(0, first));
  raised.append(title, first);
  return VoiceTitle{std::move(raised), std::move(notes)};
}

}  // namespace ovra
