// CalendarComponent: the calendar units the timeline steps by (hours, days,
// weeks of the year, months), and adding a whole count of one to a moment.
//
// Adding goes through the caller's calendar and never wraps: days, weeks and
// months keep the wall-clock time (a week is seven calendar days); hours are
// elapsed hours, as a calendar adds them. Absent when the result leaves the
// calendar's range or the count cannot be represented.
#ifndef OVRA_TIMELINE_CALENDAR_COMPONENT_H_
#define OVRA_TIMELINE_CALENDAR_COMPONENT_H_

#include <cstdint>
#include <optional>

#include "platform/date.h"

namespace ovra {

class Calendar;

enum class CalendarComponent { hour, day, weekOfYear, month };

// `date` moved by `count` units of `component` in `calendar`.
std::optional<Date> adding(const Calendar& calendar, CalendarComponent component,
                           std::int64_t count, Date date);

}  // namespace ovra

#endif  // OVRA_TIMELINE_CALENDAR_COMPONENT_H_
