/*
 * Classifies single scalars by their ICU character properties, and maps case, measures, trims and
 * searches UTF-8 text. Case work converts to ICU's UTF-16 string and back, while trimming and
 * measuring walk the scalars directly. No state is kept between calls.
 */
#include "platform/text_characters.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/text.h"
#include "platform/utf8_scalars.h"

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

// The mask holds one bit per general category, so one test covers a whole group such as all
// punctuation.
bool isCategory(char32_t c, std::uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

}  // namespace

// Empty text gives 0, just as a leading U+0000 does; an ill-formed start gives U+FFFD.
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
// Tests the Uppercase property, not category Lu: U+24B6 (circled A) passes here but fails
// isLetter.
bool isUppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; }
bool isLetter(char32_t c) { return isCategory(c, U_GC_L_MASK); }
bool isNumber(char32_t c) { return isCategory(c, U_GC_N_MASK); }

// The root locale keeps results independent of the user's language; length may change, as "ß"
// becomes "SS".
std::string uppercased(std::string_view s) { return narrow(wide(s).toUpper(icu::Locale::getRoot())); }
std::string lowercased(std::string_view s) { return narrow(wide(s).toLower(icu::Locale::getRoot())); }

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  utf8::forEachScalar(s, [&units](char32_t c) { units += utf8::utf16Units(c); });
  return units;
}

std::string_view trimPunctuationAndWhitespace(std::string_view s) {
  return utf8::trimScalars(s, [](char32_t c) {
    // White space includes line breaks, so they are excluded explicitly and stop the trimming.
    return isPunctuation(c) || (isWhiteSpace(c) && !isLineBreak(c));
  });
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  // Folding can leave text uncomposed, so NFC comes after it, on both sides alike, for the byte
  // search to work: "STRASSE" finds "straße", both folding to "strasse".
  const std::string folded = nfc(narrow(wide(text).foldCase()));
  const std::string wanted = nfc(narrow(wide(query).foldCase()));
  return folded.find(wanted) != std::string::npos;
}

}  // namespace ovra::text
