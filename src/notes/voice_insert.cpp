#include "notes/voice_insert.h"

#include <vector>

#include "platform/text.h"
#include "platform/text_characters.h"

namespace ovra {
namespace {

using Characters = std::vector<std::string>;

char32_t scalarOf(const std::string& character) { return text::firstScalar(character); }

bool isSentenceEnd(const std::string& c) {
  return c == "." || c == "!" || c == "?" || c == "…" || c == ":";
}

bool isClosing(const std::string& c) {
  return c == "," || c == "." || c == ";" || c == ":" || c == "!" || c == "?" || c == ")" ||
         c == "»" || c == "…";
}

// Lines joined with single spaces, each trimmed of spaces and tabs.
std::string joinedLines(std::string_view dictation) {
  std::string out;
  std::string line;
  auto flush = [&] {
    const std::string_view piece = text::trimWhitespace(line);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      out += piece;
    }
    line.clear();
  };
  for (const std::string& c : text::graphemes(dictation)) {
    if (text::isLineBreak(scalarOf(c))) {
      flush();
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

// The first letter lowered unless the first word is "I" or an abbreviation.
std::string lowercasingFirst(const std::string& dictation) {
  const Characters characters = text::graphemes(dictation);
  if (characters.empty() || !text::isUppercase(scalarOf(characters[0]))) return dictation;
  std::size_t wordLength = 0;
  while (wordLength < characters.size()) {
    const char32_t c = scalarOf(characters[wordLength]);
    if (text::isWhiteSpace(c) || text::isPunctuation(c)) break;
    ++wordLength;
  }
  if (wordLength == 1 && characters[0] == "I") return dictation;
  if (wordLength >= 2 && text::isUppercase(scalarOf(characters[1]))) return dictation;
  return text::lowercased(characters[0]) + dictation.substr(characters[0].size());
}

struct Split {
  std::string head;
  std::string tail;
};

// The field cut at the start of the character that holds the caret.
Split splitAt(std::string_view field, std::size_t caret) {
  Split split;
  std::size_t units = 0;
  bool inTail = false;
  for (const std::string& c : text::graphemes(field)) {
    const std::size_t width = text::utf16Length(c);
    if (!inTail && units + width <= caret) {
      split.head += c;
      units += width;
    } else {
      inTail = true;
      split.tail += c;
    }
  }
  return split;
}

bool startsSentence(const Characters& head) {
  for (auto it = head.rbegin(); it != head.rend(); ++it) {
    if (!text::isWhiteSpace(scalarOf(*it))) return isSentenceEnd(*it);
  }
  return true;
}

std::string leadingSeparator(const Characters& head, bool atEnd, VoiceInsert::Style style) {
  if (head.empty() || text::isWhiteSpace(scalarOf(head.back()))) return "";
  if (atEnd && style == VoiceInsert::Style::multiline && isSentenceEnd(head.back())) return "\n";
  return " ";
}

// The trailing separator; may drop the dictation's single final full stop.
std::string trailingSeparator(const Characters& tail, std::string& dictation) {
  if (tail.empty()) return "";
  const std::string& next = tail.front();
  const char32_t c = scalarOf(next);
  if (text::isWhiteSpace(c) || isClosing(next)) return "";
  if (text::isLetter(c) || text::isNumber(c)) {
    const bool oneStop = dictation.ends_with(".") && !dictation.ends_with("..");
    if (oneStop) dictation.pop_back();
  }
  return " ";
}

}  // namespace

std::optional<VoiceInsert> VoiceInsert::make(std::string_view dictation, std::string_view field,
                                             std::size_t caret, Style style) {
  std::string spoken(text::trimWhitespaceAndNewlines(dictation));
  if (style == Style::inlineField) spoken = joinedLines(spoken);
  if (spoken.empty()) return std::nullopt;
  const Split split = splitAt(field, caret);
  const Characters head = text::graphemes(split.head);
  const Characters tail = text::graphemes(split.tail);
  if (!startsSentence(head)) spoken = lowercasingFirst(spoken);
  std::string piece = leadingSeparator(head, tail.empty(), style);
  const std::string after = trailingSeparator(tail, spoken);
  piece += spoken;
  piece += after;
  VoiceInsert out;
  out.location = text::utf16Length(split.head);
  out.length = text::utf16Length(piece);
  out.text = split.head + piece + split.tail;
  return out;
}

}  // namespace ovra
