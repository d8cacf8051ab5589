// Character boundaries on ICU's break rules, read straight from the UTF-8
// bytes through a UText: no UTF-16 copy of the text is made, and the
// iterator's native offsets are the text's own byte offsets (ICU reads an
// ill-formed sequence as U+FFFD without changing where anything lies). ICU
// keeps a cache of the boundaries around the last answer, so a walk forward
// or back from there is a sequential scan rather than a search per step.
#include "platform/character_breaks.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace ovra::text {

ScalarAt scalarAt(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  UChar32 c;
  U8_NEXT(bytes, offset, text.size(), c);
  return {c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), offset};
}

struct CharacterBreaks::Rules {
  UText source = UTEXT_INITIALIZER;
  UBreakIterator* iterator = nullptr;

  ~Rules() {
    if (iterator != nullptr) ubrk_close(iterator);
    utext_close(&source);
  }
};

CharacterBreaks::CharacterBreaks(std::string_view text) : text_(text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  auto rules = std::make_unique<Rules>();
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&rules->source, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return;
  rules->iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status) || rules->iterator == nullptr) return;
  ubrk_setUText(rules->iterator, &rules->source, &status);
  if (U_FAILURE(status)) return;
  rules_ = std::move(rules);
}

CharacterBreaks::~CharacterBreaks() = default;

bool CharacterBreaks::isBoundary(std::size_t offset) {
  offset = clamped(offset);
  if (offset == 0 || offset == text_.size()) return true;
  if (rules_ != nullptr) return ubrk_isBoundary(rules_->iterator, static_cast<std::int32_t>(offset)) != 0;
  return !U8_IS_TRAIL(static_cast<std::uint8_t>(text_[offset]));
}

std::size_t CharacterBreaks::next(std::size_t offset) {
  offset = clamped(offset);
  if (offset == text_.size()) return offset;
  if (rules_ != nullptr) {
    const std::int32_t found = ubrk_following(rules_->iterator, static_cast<std::int32_t>(offset));
    return found == UBRK_DONE ? text_.size() : static_cast<std::size_t>(found);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
  U8_FWD_1(bytes, offset, text_.size());
  return offset;
}

std::size_t CharacterBreaks::previous(std::size_t offset) {
  offset = clamped(offset);
  if (offset == 0) return 0;
  if (rules_ != nullptr) {
    const std::int32_t found = ubrk_preceding(rules_->iterator, static_cast<std::int32_t>(offset));
    return found == UBRK_DONE ? 0 : static_cast<std::size_t>(found);
  }
  // A scalar takes at most four bytes; a lone trail byte stands alone.
  const std::size_t end = offset;
  do {
    --offset;
  } while (offset > 0 && end - offset < 4 && U8_IS_TRAIL(static_cast<std::uint8_t>(text_[offset])));
  return offset;
}

std::size_t CharacterBreaks::startOf(std::size_t offset) {
  return isBoundary(offset) ? clamped(offset) : previous(offset);
}

std::size_t CharacterBreaks::advance(std::size_t offset, std::size_t count) {
  offset = clamped(offset);
  for (std::size_t i = 0; i < count && offset < text_.size(); ++i) offset = next(offset);
  return offset;
}

std::string_view CharacterBreaks::characterAt(std::size_t offset) {
  offset = clamped(offset);
  return text_.substr(offset, next(offset) - offset);
}

std::size_t CharacterBreaks::startOfUTF16(std::size_t units) {
  std::size_t offset = 0;
  std::size_t counted = 0;
  while (offset < text_.size()) {
    const ScalarAt at = scalarAt(text_, offset);
    counted += at.scalar > 0xFFFF ? 2 : 1;
    if (counted > units) break;
    offset = at.end;
  }
  return startOf(offset);
}

}  // namespace ovra::text
