// The scroll bounds of the calendar strip and of the timeline: how far either
// view may scroll from today, in whole calendar days each way.
//
// Both ends are the start of a calendar day, also on a day that has no
// midnight, so a window laid out in whole days meets them exactly. Pure;
// nothing throws.
#ifndef OVRA_ZONES_SCROLL_BOUNDS_H_
#define OVRA_ZONES_SCROLL_BOUNDS_H_

#include <cstdint>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

// Calendar days the bounds reach before and after the start of today.
inline constexpr std::int64_t kScrollReachDays = 36525;

// From the start of the day kScrollReachDays before the day of `now` to the
// start of the day kScrollReachDays after it; an end the calendar cannot
// reach is the start of today.
DateInterval scrollBounds(Date now, const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_SCROLL_BOUNDS_H_
