// CalendarDaySegment: the piece of an interval that lies in one day column of
// the calendar (or in the whole day stack, column 0), with whether the piece
// starts where the interval starts and ends where it ends.
#ifndef OVRA_ZONES_CALENDAR_DAY_SEGMENT_H_
#define OVRA_ZONES_CALENDAR_DAY_SEGMENT_H_

#include <cstdint>

#include "platform/date.h"

namespace ovra {

struct CalendarDaySegment {
  std::int64_t column = 0;
  Date day = 0;  // start of the day the piece lies in
  Date start = 0;
  Date end = 0;
  bool isFirst = false;
  bool isLast = false;
  friend bool operator==(const CalendarDaySegment&, const CalendarDaySegment&) = default;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_DAY_SEGMENT_H_
