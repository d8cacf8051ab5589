// Unicode text helpers on ICU. See text.h for the contracts.
//
// Every helper first looks for the common case (ASCII, or already well-formed
// UTF-8) and only then pays for a conversion to UTF-16 and an ICU call.
#include "platform/text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/utf8_scalars.h"

namespace ovra::text {
namespace {

// Index of the first byte >= 0x80, or s.size().
std::size_t firstNonASCII(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return i;
  return n;
}

// True when the bytes from `from` on are well-formed UTF-8.
bool wellFormedFrom(std::string_view s, std::size_t from) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = static_cast<int32_t>(from);
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

bool wellFormed(std::string_view s) { return wellFormedFrom(s, firstNonASCII(s)); }

void appendUTF8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t len = 0;
  U8_APPEND_UNSAFE(buf, len, c);
  out.append(buf, static_cast<std::size_t>(len));
}

// UTF-8 (repaired on the way) to UTF-16.
std::u16string toUTF16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  utf8::forEachScalar(s, [&out](char32_t c) {
    if (utf8::utf16Units(c) == 1) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  });
  return out;
}

std::string toUTF8(const char16_t* s, std::size_t n) {
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    UChar32 c;
    U16_NEXT(s, i, n, c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    appendUTF8(out, c);
  }
  return out;
}

const UNormalizer2* nfcInstance() {
  static const UNormalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

bool isLineBreakOrTab(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isZs(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

}  // namespace

bool isASCII(std::string_view s) { return firstNonASCII(s) == s.size(); }

void appendRepairedUTF8(std::string& out, std::string_view bytes) {
  const std::size_t first = firstNonASCII(bytes);
  if (wellFormedFrom(bytes, first)) {
    out.append(bytes);
    return;
  }
  out.append(bytes.substr(0, first));
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const int32_t n = static_cast<int32_t>(bytes.size());
  int32_t i = static_cast<int32_t>(first);
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    // U8_NEXT steps over the maximal ill-formed subpart, so each one becomes
    // exactly one U+FFFD.
    UChar32 c;
    U8_NEXT(p, i, n, c);
    appendUTF8(out, c < 0 ? 0xFFFD : c);
  }
}

std::string repairUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  appendRepairedUTF8(out, bytes);
  return out;
}

std::string nfc(std::string_view s) {
  if (isASCII(s)) return std::string(s);
  const UNormalizer2* norm = nfcInstance();
  std::u16string wide = toUTF16(s);
  UErrorCode status = U_ZERO_ERROR;
  if (norm == nullptr) return repairUTF8(s);
  const int32_t wideLen = static_cast<int32_t>(wide.size());
  const int32_t prefix = unorm2_spanQuickCheckYes(norm, reinterpret_cast<const UChar*>(wide.data()), wideLen, &status);
  if (U_SUCCESS(status) && prefix == wideLen) return repairUTF8(s);
  std::vector<UChar> out(static_cast<std::size_t>(wideLen) * 3 + 16);
  status = U_ZERO_ERROR;
  int32_t len = unorm2_normalize(norm, reinterpret_cast<const UChar*>(wide.data()), wideLen, out.data(),
                                 static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(len) + 1);
    status = U_ZERO_ERROR;
    len = unorm2_normalize(norm, reinterpret_cast<const UChar*>(wide.data()), wideLen, out.data(),
                           static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return repairUTF8(s);
  return toUTF8(reinterpret_cast<const char16_t*>(out.data()), static_cast<std::size_t>(len));
}

bool canonicallyEqualNormalising(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const bool asciiA = isASCII(a);
  const bool asciiB = isASCII(b);
  if (asciiA && asciiB) return false;
  // A non-ASCII text can compose to ASCII (U+212A KELVIN SIGN is "K").
  const std::string na = asciiA ? std::string(a) : nfc(a);
  const std::string nb = asciiB ? std::string(b) : nfc(b);
  return na == nb;
}

int compareCanonical(std::string_view a, std::string_view b) {
  int r;
  if (isASCII(a) && isASCII(b)) {
    r = a.compare(b);
  } else {
    // UTF-8 byte order is code point order.
    r = std::string_view(nfc(a)).compare(nfc(b));
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::size_t canonicalHash(std::string_view s) {
  if (isASCII(s)) return std::hash<std::string_view>()(s);
  return std::hash<std::string>()(nfc(s));
}

namespace {

using BreakIterator = std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)>;

// A character break iterator set to the start of `wide` (which must outlive
// it), or null when ICU cannot give one.
BreakIterator characterBreaks(const std::u16string& wide) {
  // The break rules are loaded once; each call works on its own clone.
  static std::mutex mutex;
  static UBreakIterator* prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    return U_SUCCESS(status) ? it : nullptr;
  }();
  UErrorCode status = U_ZERO_ERROR;
  BreakIterator it(nullptr, ubrk_close);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (prototype != nullptr) it.reset(ubrk_clone(prototype, &status));
  }
  if (it == nullptr || U_FAILURE(status)) return BreakIterator(nullptr, ubrk_close);
  ubrk_setText(it.get(), reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &status);
  if (U_FAILURE(status)) return BreakIterator(nullptr, ubrk_close);
  ubrk_first(it.get());
  return it;
}

// Calls take(from, to) with the UTF-16 offsets of each user-perceived
// character of `wide`, in order; without break rules every scalar stands
// alone.
template <typename Take>
void forEachCharacter(const std::u16string& wide, Take take) {
  const auto length = static_cast<int32_t>(wide.size());
  int32_t start = 0;
  if (const BreakIterator it = characterBreaks(wide)) {
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; end = ubrk_next(it.get())) {
      take(start, end);
      start = end;
    }
    return;
  }
  for (int32_t end = 0; end < length; start = end) {
    U16_FWD_1(wide.data(), end, length);
    take(start, end);
  }
}

}  // namespace

std::size_t graphemeCount(std::string_view s) {
  if (isASCII(s)) {
    // In ASCII only CR LF forms a cluster of more than one character.
    std::size_t count = s.size();
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == '\r' && s[i + 1] == '\n') --count;
    return count;
  }
  // The conversion repairs ill-formed bytes as repairUTF8 does.
  std::size_t count = 0;
  forEachCharacter(toUTF16(s), [&](int32_t, int32_t) { ++count; });
  return count;
}

namespace {

bool has(UChar32 c, UProperty property) { return u_hasBinaryProperty(c, property) != 0; }

// The columns one scalar takes on a terminal by itself: 0, 1 or 2 (see
// displayWidth). The soft hyphen and the prepended concatenation marks are
// format characters a terminal draws, one column each; the medial vowels and
// final consonants of conjoining Hangul stack under the initial consonant.
std::size_t scalarColumns(UChar32 c) {
  if (c == 0xAD || has(c, UCHAR_PREPENDED_CONCATENATION_MARK)) return 1;
  const int8_t category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
  const int jamo = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (jamo == U_HST_VOWEL_JAMO || jamo == U_HST_TRAILING_JAMO) return 0;
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Whether the scalar `c`, after `previous` in the character that `base`
// begins, makes the character an emoji sequence: a pair of regional
// indicators, or an emoji with the emoji presentation selector (keycaps
// included), with a skin tone, or joined by ZWJ to another.
bool extendsToEmoji(UChar32 base, UChar32 previous, UChar32 c) {
  if (has(base, UCHAR_REGIONAL_INDICATOR)) return has(c, UCHAR_REGIONAL_INDICATOR);
  if (c == 0xFE0F) return has(base, UCHAR_EMOJI);
  if (has(c, UCHAR_EMOJI_MODIFIER)) return has(base, UCHAR_EMOJI_MODIFIER_BASE);
  return previous == 0x200D && has(c, UCHAR_EXTENDED_PICTOGRAPHIC) && has(base, UCHAR_EXTENDED_PICTOGRAPHIC);
}

// The columns of the character held by wide[from, to): the sum of its
// scalars', except that an emoji sequence is one glyph two columns wide and
// a control character (CR LF among them) is drawn as one replacement mark.
std::size_t clusterColumns(const std::u16string& wide, int32_t from, int32_t to) {
  UChar32 base;
  U16_NEXT(wide.data(), from, to, base);
  if (u_charType(base) == U_CONTROL_CHAR) return 1;
  std::size_t columns = scalarColumns(base);
  for (UChar32 previous = base; from < to;) {
    UChar32 c;
    U16_NEXT(wide.data(), from, to, c);
    if (extendsToEmoji(base, previous, c)) return 2;
    columns += scalarColumns(c);
    previous = c;
  }
  return columns;
}

}  // namespace

std::size_t displayWidth(std::string_view s) {
  // In ASCII every character takes one column, a control character too.
  if (isASCII(s)) return graphemeCount(s);
  const std::u16string wide = toUTF16(s);
  std::size_t columns = 0;
  forEachCharacter(wide, [&](int32_t from, int32_t to) { columns += clusterColumns(wide, from, to); });
  return columns;
}

std::optional<std::string> leadingGraphemes(std::string_view s, std::size_t count) {
  // A character takes at least one byte: a text this short has no more.
  if (s.size() <= count) return std::nullopt;
  constexpr std::size_t kBytesPerCharacter = 32;
  std::size_t window = std::min(s.size(), (count + 1) * kBytesPerCharacter);
  while (window < s.size() && window > 0 && (static_cast<unsigned char>(s[window]) & 0xC0) == 0x80) {
    --window;  // a scalar is never split
  }
  std::vector<std::string> clusters = graphemes(s.substr(0, window));
  const bool whole = window == s.size();
  if (whole && clusters.size() <= count) return std::nullopt;
  // The last character of a window may go on past it.
  if (!whole && clusters.size() > 1) clusters.pop_back();
  if (clusters.size() > count) clusters.resize(count);
  std::string out;
  for (const std::string& cluster : clusters) out += cluster;
  return out;
}

namespace {

// The length of the control character at `s[i]` (1 for C0 and DEL, 2 for C1
// in UTF-8), or 0 when there is none.
std::size_t controlAt(std::string_view s, std::size_t i) {
  const auto byte = static_cast<unsigned char>(s[i]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && i + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

bool hasControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (controlAt(s, i) != 0) return true;
  }
  return false;
}

std::string printableOnTerminal(std::string_view s) {
  const std::string repaired = wellFormed(s) ? std::string(s) : repairUTF8(s);
  if (!hasControl(repaired)) return repaired;
  std::string out;
  out.reserve(repaired.size());
  for (std::size_t i = 0; i < repaired.size();) {
    if (const std::size_t length = controlAt(repaired, i); length != 0) {
      out += "\uFFFD";
      i += length;
    } else {
      out += repaired[i++];
    }
  }
  return out;
}

std::vector<std::string> graphemes(std::string_view s) {
  const std::string repaired = wellFormed(s) ? std::string(s) : repairUTF8(s);
  std::vector<std::string> out;
  std::size_t start = 0;
  const std::u16string wide = toUTF16(repaired);
  if (const BreakIterator it = characterBreaks(wide)) {
    // UTF-16 offset -> UTF-8 offset at every scalar start.
    std::vector<std::size_t> byteAt(wide.size() + 1, repaired.size());
    std::size_t unit = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
      const auto byte = static_cast<unsigned char>(repaired[i]);
      if ((byte & 0xC0) == 0x80) continue;
      byteAt[unit] = i;
      unit += byte >= 0xF0 ? 2 : 1;
    }
    for (int32_t at = ubrk_next(it.get()); at != UBRK_DONE; at = ubrk_next(it.get())) {
      const std::size_t end = byteAt[static_cast<std::size_t>(at)];
      out.push_back(repaired.substr(start, end - start));
      start = end;
    }
    return out;
  }
  // Without break rules every scalar stands alone.
  for (std::size_t i = 1; i <= repaired.size(); ++i)
    if (i == repaired.size() || (static_cast<unsigned char>(repaired[i]) & 0xC0) != 0x80) {
      out.push_back(repaired.substr(start, i - start));
      start = i;
    }
  return out;
}

std::size_t scalarCount(std::string_view s) {
  const std::string repaired = wellFormed(s) ? std::string() : repairUTF8(s);
  const std::string_view t = repaired.empty() ? s : std::string_view(repaired);
  std::size_t count = 0;
  for (const char ch : t)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  return count;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
  std::size_t start = 0;
  std::size_t end = s.size();
  while (start < end && (s[start] == ' ' || s[start] == '\t')) ++start;
  while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
  return s.substr(start, end - start);
}

std::string_view trimWhitespace(std::string_view s) {
  return utf8::trimScalars(s, [](char32_t c) { return c == 0x09 || isZs(c); });
}

std::string_view trimWhitespaceAndNewlines(std::string_view s) {
  return utf8::trimScalars(s, [](char32_t c) { return isLineBreakOrTab(c) || isZs(c); });
}

}  // namespace ovra::text
