#include "notes/voice_insert.h"

#include "platform/character_breaks.h"
#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

bool isSentenceEnd(std::string_view c) {
  return c == "." || c == "!" || c == "?" || c == "…" || c == ":";
}

bool isClosing(std::string_view c) {
  return c == "," || c == "." || c == ";" || c == ":" || c == "!" || c == "?" || c == ")" ||
         c == "»" || c == "…";
}

// Lines joined with single spaces, each trimmed of spaces and tabs. A line
// break always begins a character (nothing joins onto a control; CR LF is
// one character that begins with CR, and the empty line between its two
// scalars is dropped), so the lines are cut at line-break scalars without
// cutting the text into characters.
std::string joinedLines(std::string_view dictation) {
  std::string out;
  out.reserve(dictation.size());
  std::size_t lineStart = 0;
  auto flush = [&](std::size_t end) {
    const std::string_view piece = text::trimWhitespace(dictation.substr(lineStart, end - lineStart));
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      out += piece;
    }
  };
  for (std::size_t offset = 0; offset < dictation.size();) {
    const text::ScalarAt at = text::scalarAt(dictation, offset);
    if (text::isLineBreak(at.scalar)) {
      flush(offset);
      lineStart = at.end;
    }
    offset = at.end;
  }
  flush(dictation.size());
  return out;
}

// The first letter lowered unless the first word is "I" or an abbreviation.
// Only the first two characters decide.
std::string lowercasingFirst(const std::string& dictation) {
  text::CharacterBreaks breaks(dictation);
  const std::string_view first = breaks.characterAt(0);
  if (first.empty() || !text::isUppercase(text::firstScalar(first))) return dictation;
  const std::string_view second = breaks.characterAt(first.size());
  const char32_t c = text::firstScalar(second);
  const bool oneCharacterWord = second.empty() || text::isWhiteSpace(c) || text::isPunctuation(c);
  if (oneCharacterWord && first == "I") return dictation;
  if (!oneCharacterWord && text::isUppercase(c)) return dictation;
  return text::lowercased(first) + dictation.substr(first.size());
}

// Whether text put at `offset` starts a sentence: nothing but white space
// before it, or a sentence end before that white space.
bool startsSentence(text::CharacterBreaks& breaks, std::size_t offset) {
  while (offset > 0) {
    const std::size_t start = breaks.previous(offset);
    const std::string_view character = breaks.text().substr(start, offset - start);
    if (!text::isWhiteSpace(text::firstScalar(character))) return isSentenceEnd(character);
    offset = start;
  }
  return true;
}

// `last`: the head's last character, empty when the caret is at the start.
std::string leadingSeparator(std::string_view last, bool atEnd, VoiceInsert::Style style) {
  if (last.empty() || text::isWhiteSpace(text::firstScalar(last))) return "";
  if (atEnd && style == VoiceInsert::Style::multiline && isSentenceEnd(last)) return "\n";
  return " ";
}

// The trailing separator before `next`, the tail's first character (empty at
// the end); may drop the dictation's single final full stop.
std::string trailingSeparator(std::string_view next, std::string& dictation) {
  if (next.empty()) return "";
  const char32_t c = text::firstScalar(next);
  if (text::isWhiteSpace(c) || isClosing(next)) return "";
  if (text::isLetter(c) || text::isNumber(c)) {
    const bool oneStop = dictation.ends_with(".") && !dictation.ends_with("..");
    if (oneStop) dictation.pop_back();
  }
  return " ";
}

}  // namespace

// Both texts are read as repaired UTF-8 (each ill-formed sequence one
// U+FFFD, one UTF-16 unit). Only the characters at the caret, the white
// space before it and the first two characters of the dictation are cut
// out; the rest is copied.
std::optional<VoiceInsert> VoiceInsert::make(std::string_view dictation, std::string_view field,
                                             std::size_t caret, Style style) {
  std::string spoken = text::repairUTF8(text::trimWhitespaceAndNewlines(dictation));
  if (style == Style::inlineField) spoken = joinedLines(spoken);
  if (spoken.empty()) return std::nullopt;
  const std::string whole = text::repairUTF8(field);
  text::CharacterBreaks breaks(whole);
  const std::size_t split = breaks.startOfUTF16(caret);
  const std::string_view head = std::string_view(whole).substr(0, split);
  const std::string_view tail = std::string_view(whole).substr(split);
  const std::string_view last = head.substr(breaks.previous(split));
  const std::string_view next = breaks.characterAt(split);
  if (!startsSentence(breaks, split)) spoken = lowercasingFirst(spoken);
  std::string piece = leadingSeparator(last, tail.empty(), style);
  const std::string after = trailingSeparator(next, spoken);
  piece += spoken;
  piece += after;
  VoiceInsert out;
  out.location = text::utf16Length(head);
  out.length = text::utf16Length(piece);
  out.text.reserve(whole.size() + piece.size());
  out.text.append(head).append(piece).append(tail);
  return out;
}

}  // namespace ovra
