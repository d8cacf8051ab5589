// Unicode text helpers on ICU. Texts are UTF-8 std::string throughout.
//
// Equality under canonical equivalence, ordering by the code points of the
// canonically composed (NFC) forms, and a hash that agrees with that equality.
// Each has an ASCII fast path: nearly every key and identifier is ASCII, and
// ASCII text is already in NFC.
#ifndef OVRA_PLATFORM_TEXT_H_
#define OVRA_PLATFORM_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::text {

// True when every byte is below 0x80.
bool isASCII(std::string_view s);

// Decodes UTF-8, replacing each ill-formed sequence with U+FFFD.
std::string repairUTF8(std::string_view bytes);
// Appends `bytes` to `out`, each ill-formed sequence replaced with U+FFFD.
void appendRepairedUTF8(std::string& out, std::string_view bytes);

// The canonically composed (NFC) form of well-formed UTF-8 text.
std::string nfc(std::string_view s);

// Equality under canonical equivalence; byte-identical texts are always equal.
//
// Most calls compare two ASCII keys, so the answer is settled inline from the
// first byte where the texts part: when that byte is ASCII (or the end) in
// both, they are not equivalent whatever follows. An ASCII character never
// decomposes, never reorders and never composes with what precedes it, so the
// decomposed forms share the common prefix and then differ at that character.
// Only a parting at a non-ASCII byte needs normalising.
bool canonicallyEqualNormalising(std::string_view a, std::string_view b);
inline bool canonicallyEqual(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  const bool asciiOrEndA = i == a.size() || static_cast<unsigned char>(a[i]) < 0x80;
  const bool asciiOrEndB = i == b.size() || static_cast<unsigned char>(b[i]) < 0x80;
  if (asciiOrEndA && asciiOrEndB) return i == a.size() && i == b.size();
  return canonicallyEqualNormalising(a, b);
}

// Three-way comparison by the code points of the NFC forms (byte order for
// ASCII): negative, zero or positive.
int compareCanonical(std::string_view a, std::string_view b);
inline bool canonicalLess(std::string_view a, std::string_view b) {
  return compareCanonical(a, b) < 0;
}

// A hash consistent with canonicallyEqual.
std::size_t canonicalHash(std::string_view s);

// Hash and equality under canonical equivalence for unordered containers of
// texts (std::unordered_set<std::string, CanonicalHash, CanonicalEqual>):
// canonically equivalent spellings are one element.
struct CanonicalHash {
  std::size_t operator()(std::string_view s) const { return canonicalHash(s); }
};
struct CanonicalEqual {
  bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view s);

// The user-perceived characters of `s` in order (ill-formed bytes repaired
// first), so that text can be cut without splitting one.
std::vector<std::string> graphemes(std::string_view s);

// The number of terminal columns `s` takes (ill-formed bytes read as
// U+FFFD). Each scalar takes its own columns, as a terminal's wcwidth gives
// them: two for East Asian Wide and Fullwidth, none for combining and
// enclosing marks and format characters (Mn, Me, Cf; the soft hyphen and the
// prepended concatenation marks, which are drawn, excepted) or for the medial
// vowels and final consonants of conjoining Hangul, one for any other,
// spacing marks (Mc) and East Asian Ambiguous included. An emoji sequence,
// which a terminal draws as one emoji, takes two in all: a pair of regional
// indicators, an emoji with U+FE0F (a keycap among them) or with a skin tone,
// emoji joined by ZWJ. A control character takes one, CR LF too. So "見積書"
// takes 6, "कि" 2 (its vowel sign is a spacing mark), "e" with a combining
// accent 1, a lone U+200B 0, a family joined by ZWJ 2.
std::size_t displayWidth(std::string_view s);

// Whether `s` holds a control character: C0 (below U+0020), DEL or C1
// (U+0080 to U+009F). Written to a terminal as they stand, such characters
// can move the cursor, clear the screen or send the terminal a command.
bool hasControl(std::string_view s);
// `s` made safe to show on a terminal: ill-formed bytes repaired and each
// control character (as above) replaced with U+FFFD.
std::string printableOnTerminal(std::string_view s);

// The first `count` user-perceived characters of `s` (ill-formed bytes
// repaired) when `s` goes on past them, else absent. Only a bounded part of
// `s` is looked at (up to 32 bytes a character; a longer character is cut),
// so the cost does not grow with `s`.
std::optional<std::string> leadingGraphemes(std::string_view s, std::size_t count);

// The number of Unicode scalars.
std::size_t scalarCount(std::string_view s);

// Trimming, each by one fixed set of characters:
// - trimSpacesAndTabs: U+0020 and U+0009 only;
// - trimWhitespace: Unicode white space without line breaks (Zs and tab);
// - trimWhitespaceAndNewlines: Unicode white space and line breaks
//   (Zs, U+0009..U+000D, U+0085, U+2028, U+2029).
std::string_view trimSpacesAndTabs(std::string_view s);
std::string_view trimWhitespace(std::string_view s);
std::string_view trimWhitespaceAndNewlines(std::string_view s);

}  // namespace ovra::text

#endif  // OVRA_PLATFORM_TEXT_H_
