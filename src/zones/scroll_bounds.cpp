#include "zones/scroll_bounds.h"

#include "board/calendar_days.h"

namespace ovra {

DateInterval scrollBounds(Date now, const Calendar& calendar) {
  // Each end is the start of the day it reaches, so a bound stays on the
  // day's first moment where that day has no midnight.
  const Date today = calendar.startOfDay(now);
  const Date start = calendar_days::dayStartAdding(calendar, -kScrollReachDays, today).value_or(today);
  const Date end = calendar_days::dayStartAdding(calendar, kScrollReachDays, today).value_or(today);
  return DateInterval{start, end - start};
}

}  // namespace ovra
