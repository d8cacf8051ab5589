// Walking calendar days: day starts found through the caller's calendar, so
// that days of 23 or 25 hours (daylight-saving changes) and days that begin
// after midnight (a change at midnight) are whole days.
#ifndef OVRA_BOARD_CALENDAR_DAYS_H_
#define OVRA_BOARD_CALENDAR_DAYS_H_

#include <cstdint>
#include <optional>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra::calendar_days {

// The start of the day `days` calendar days from the day of `date` (earlier
// when negative); absent when the calendar cannot compute it.
inline std::optional<Date> dayStartAdding(const Calendar& calendar, std::int64_t days, Date date) {
  const std::optional<Date> moved = calendar.addingDays(days, calendar.startOfDay(date));
  if (!moved) return std::nullopt;
  return calendar.startOfDay(*moved);
}

// The start of the day after the one that starts at `dayStart`; absent when
// the calendar cannot compute it or it would not lie later (which would stop
// a walk from ever ending).
inline std::optional<Date> nextDayStart(const Calendar& calendar, Date dayStart) {
  const std::optional<Date> next = dayStartAdding(calendar, 1, dayStart);
  if (!next || !(*next > dayStart)) return std::nullopt;
  return next;
}

}  // namespace ovra::calendar_days

#endif  // OVRA_BOARD_CALENDAR_DAYS_H_
