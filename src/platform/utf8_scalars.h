// Walks over the scalars of UTF-8 text, shared by the text helpers of this
// folder (internal to platform/).
//
// Ill-formed input reads as U+FFFD, one for each maximal ill-formed subpart,
// just as text::appendRepairedUTF8 repairs it; so a count or a conversion made
// here agrees with the repaired text. Nothing here throws or allocates.
#ifndef OVRA_PLATFORM_UTF8_SCALARS_H_
#define OVRA_PLATFORM_UTF8_SCALARS_H_

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovra::text::utf8 {

// Calls `f(scalar)` for every scalar of `s`, in order.
template <typename F>
void forEachScalar(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    f(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
  }
}

// The UTF-16 code units of a scalar: two above U+FFFF, else one.
constexpr std::size_t utf16Units(char32_t scalar) { return scalar > 0xFFFF ? 2 : 1; }

// `s` without the scalars at its front and back for which `trimmed(scalar)`
// holds; the inner scalars stay, whatever they are.
template <typename Pred>
std::string_view trimScalars(std::string_view s, Pred trimmed) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t start = 0;
  std::int32_t end = static_cast<std::int32_t>(s.size());
  while (start < end) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(p, next, end, c);
    if (!trimmed(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c))) break;
    start = next;
  }
  while (end > start) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(p, start, prev, c);
    if (!trimmed(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c))) break;
    end = prev;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace ovra::text::utf8

#endif  // OVRA_PLATFORM_UTF8_SCALARS_H_
