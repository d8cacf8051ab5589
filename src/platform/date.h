// Date: a moment in time, as a count of seconds since 1970-01-01T00:00:00Z
// (fractions allowed). It carries no time zone and no calendar: those are
// always passed in where a moment is turned into days, hours or texts.
#ifndef OVRA_PLATFORM_DATE_H_
#define OVRA_PLATFORM_DATE_H_

#include <chrono>

namespace ovra {

using Date = double;

// The ends of "all time" for questions over every moment (an index of a whole
// feed): 0001-01-01 and 4001-01-01, both at 00:00:00 UTC.
inline constexpr Date distantPast = -62135596800.0;
inline constexpr Date distantFuture = 64092211200.0;

// The system clock's present moment.
inline Date currentDate() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace ovra

#endif  // OVRA_PLATFORM_DATE_H_
