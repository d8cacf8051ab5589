// Character-level text helpers on ICU, for the rules that look at one
// user-perceived character at a time (voice titles, dictation, markdown).
//
// A "character" here is one grapheme cluster as text::graphemes() cuts it;
// its properties are those of its first scalar. Case conversion uses ICU's
// full root-locale mappings, so one character may become several ("ß" upper-
// cases to "SS"). UTF-16 lengths count a scalar above U+FFFF as two units.
// Ill-formed UTF-8 reads as U+FFFD. Nothing here throws or keeps state.
#ifndef OVRA_PLATFORM_TEXT_CHARACTERS_H_
#define OVRA_PLATFORM_TEXT_CHARACTERS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ovra::text {

// The first scalar of `s`; 0 for an empty text.
char32_t firstScalar(std::string_view s);

// Unicode properties of a scalar.
bool isWhiteSpace(char32_t c);    // White_Space (line breaks included)
bool isLineBreak(char32_t c);     // U+000A...U+000D, U+0085, U+2028, U+2029
bool isPunctuation(char32_t c);   // general category P*
bool isUppercase(char32_t c);     // Uppercase
bool isLetter(char32_t c);        // general category L*
bool isNumber(char32_t c);        // general category N*

// Full upper- and lower-case mappings of a text (root locale).
std::string uppercased(std::string_view s);
std::string lowercased(std::string_view s);

// The number of UTF-16 code units of the text.
std::size_t utf16Length(std::string_view s);

// Trims, from both ends, scalars that are punctuation or white space without
// line breaks.
std::string_view trimPunctuationAndWhitespace(std::string_view s);

// True when `text` contains `query` ignoring letter case (full case folding
// of both, canonically composed). An empty query is contained in every text.
bool containsIgnoringCase(std::string_view text, std::string_view query);

}  // namespace ovra::text

#endif  // OVRA_PLATFORM_TEXT_CHARACTERS_H_
