// Date: a moment in time, as a count of seconds since 1970-01-01T00:00:00Z
// (fractions allowed). It carries no time zone and no calendar: those are
// always passed in where a moment is turned into days, hours or texts.
#ifndef OVRA_PLATFORM_DATE_H_
#define OVRA_PLATFORM_DATE_H_

namespace ovra {

using Date = double;

}  // namespace ovra

#endif  // OVRA_PLATFORM_DATE_H_
