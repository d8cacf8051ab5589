// Saturating integer steps for the calendar geometry, where positions and
// offsets come in as doubles from a view: a double becomes an integer only
// through saturatingFloor(), which maps NaN to 0 and clamps infinities and
// out-of-range values to the ends of the 64-bit range, and index arithmetic
// saturates instead of overflowing.
#ifndef OVRA_ZONES_SATURATING_H_
#define OVRA_ZONES_SATURATING_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace ovra::saturating {

using Int = std::int64_t;
inline constexpr Int kMax = std::numeric_limits<Int>::max();
inline constexpr Int kMin = std::numeric_limits<Int>::min();

// ⌊x⌋ as an integer; NaN gives 0, values beyond the range give its ends.
inline Int floorToInt(double x) {
  if (std::isnan(x)) return 0;
  const double f = std::floor(x);
  // 2^63 is exactly representable; every double below it converts.
  if (f >= 9223372036854775808.0) return kMax;
  if (f < -9223372036854775808.0) return kMin;
  return static_cast<Int>(f);
}

// ⌊x⌋ limited to lo ... hi (lo <= hi); NaN gives lo.
inline Int floorClamped(double x, Int lo, Int hi) {
  if (std::isnan(x)) return lo;
  const Int f = floorToInt(x);
  return f < lo ? lo : (f > hi ? hi : f);
}

inline Int add(Int a, Int b) {
  Int out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? kMax : kMin;
}

inline Int sub(Int a, Int b) {
  Int out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? kMax : kMin;
}

inline Int mul(Int a, Int b) {
  Int out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? kMin : kMax;
}

}  // namespace ovra::saturating

#endif  // OVRA_ZONES_SATURATING_H_
