#include "notes/voice_title.h"

#include <vector>

#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

bool isTitleSentenceEnd(std::string_view character) {
  return character == "." || character == "!" || character == "?" || character == "…";
}

}  // namespace

std::size_t VoiceTitle::sentenceEnd(std::string_view text) {
  const std::vector<std::string> characters = text::graphemes(text);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string& character = characters[i];
    if (text::isLineBreak(text::firstScalar(character))) return offset;
    offset += character.size();
    if (isTitleSentenceEnd(character) &&
        (i + 1 == characters.size() ||
         text::isWhiteSpace(text::firstScalar(characters[i + 1])))) {
      return offset;
    }
  }
  return offset;
}

std::string VoiceTitle::cut(std::string_view title) {
  const std::vector<std::string> characters = text::graphemes(title);
  std::string head;
  for (std::size_t i = 0; i < characters.size() && i < limit; ++i) head += characters[i];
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
  if (text::graphemeCount(title) > limit) {
    title = cut(title);
    notes = std::string(trimmed);
  }
  while (!title.empty() && title.back() == '.') title.pop_back();
  if (title.empty()) return std::nullopt;
  const std::vector<std::string> characters = text::graphemes(title);
  std::string raised = text::uppercased(characters.front());
  raised.append(title, characters.front().size());
  return VoiceTitle{std::move(raised), std::move(notes)};
}

}  // namespace ovra
