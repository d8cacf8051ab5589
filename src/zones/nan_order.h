// An ascending order of view positions that stays a strict weak order when a
// NaN comes in: NaN sorts after every number and ties with another NaN, and
// -0 ties with 0. Sorting with a plain < on NaN is undefined behaviour.
#ifndef OVRA_ZONES_NAN_ORDER_H_
#define OVRA_ZONES_NAN_ORDER_H_

#include <cmath>

namespace ovra {

inline bool lessNaNLast(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

inline bool equalNaNLast(double a, double b) { return !lessNaNLast(a, b) && !lessNaNLast(b, a); }

}  // namespace ovra

#endif  // OVRA_ZONES_NAN_ORDER_H_
