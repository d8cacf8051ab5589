#include "platform/text_characters.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/text.h"

namespace ovra::text {
namespace {

icu::UnicodeString wide(std::string_view s) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string narrow(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool isCategory(char32_t c, std::uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

}  // namespace

char32_t firstScalar(std::string_view s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(p, i, static_cast<std::int32_t>(s.size()), c);
  return c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }
bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isPunctuation(char32_t c) { return isCategory(c, U_GC_P_MASK); }
bool isUppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; }
bool isLetter(char32_t c) { return isCategory(c, U_GC_L_MASK); }
bool isNumber(char32_t c) { return isCategory(c, U_GC_N_MASK); }

std::string uppercased(std::string_view s) { return narrow(wide(s).toUpper(icu::Locale::getRoot())); }
std::string lowercased(std::string_view s) { return narrow(wide(s).toLower(icu::Locale::getRoot())); }

std::size_t utf16Length(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::size_t units = 0;
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::string_view trimPunctuationAndWhitespace(std::string_view s) {
  auto trimmed = [](UChar32 c) {
    const char32_t scalar = c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
    return isPunctuation(scalar) || (isWhiteSpace(scalar) && !isLineBreak(scalar));
  };
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t start = 0;
  std::int32_t end = static_cast<std::int32_t>(s.size());
  while (start < end) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(p, next, end, c);
    if (!trimmed(c)) break;
    start = next;
  }
  while (end > start) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(p, start, prev, c);
    if (!trimmed(c)) break;
    end = prev;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  const std::string folded = nfc(narrow(wide(text).foldCase()));
  const std::string wanted = nfc(narrow(wide(query).foldCase()));
  return folded.find(wanted) != std::string::npos;
}

}  // namespace ovra::text
