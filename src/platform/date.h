// Date: a moment in time, as a count of seconds since 1970-01-01T00:00:00Z
// (fractions allowed). It carries no time zone and no calendar: those are
// always passed in where a moment is turned into days, hours or texts.
#ifndef OVRA_PLATFORM_DATE_H_
#define OVRA_PLATFORM_DATE_H_

#include <chrono>

namespace ovra {

using Date = double;

// The system clock's present moment.
inline Date currentDate() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace ovra

#endif  // OVRA_PLATFORM_DATE_H_
