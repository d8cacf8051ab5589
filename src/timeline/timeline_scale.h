// TimelineScale: the zoom levels of the planning timeline, in this order:
// day, week, month. The raw text of a case is its name; no other text reads
// as a scale.
//
// Per scale (see the table in the functions below): the calendar unit of a
// column and of a load bucket, that unit in seconds (used where the calendar
// cannot add a unit), the narrowest width a unit is drawn at, the step drags
// snap to, and the unit `shift` moves by. The interval functions give the span
// a view opens on; all day arithmetic goes through the calendar passed in and
// falls back to fixed seconds only where the calendar gives no date.
#ifndef OVRA_TIMELINE_TIMELINE_SCALE_H_
#define OVRA_TIMELINE_TIMELINE_SCALE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/calendar.h"
#include "timeline/calendar_component.h"

namespace ovra {

enum class TimelineScale { day, week, month };

namespace timelineScale {

inline constexpr std::array<TimelineScale, 3> allCases = {TimelineScale::day, TimelineScale::week,
                                                          TimelineScale::month};

// "day", "week" or "month".
std::string_view rawValue(TimelineScale scale);
// The scale whose raw text is exactly `text`, else absent.
std::optional<TimelineScale> fromRawValue(std::string_view text);

//            unit   loadStep  unitLength  minUnitWidth  snapStep  shift moves
//   day      hour   hour      3600        40            900       day
//   week     day    day       86400       64            3600      week of year
//   month    day    day       86400       28            86400     month
CalendarComponent unit(TimelineScale scale);
CalendarComponent loadStep(TimelineScale scale);
double unitLength(TimelineScale scale);
double minUnitWidth(TimelineScale scale);
double snapStep(TimelineScale scale);
CalendarComponent shiftComponent(TimelineScale scale);

// The span shown by default around `date`: its calendar day (day scale), 14
// days from three days before its day (week), its calendar month (month).
DateInterval interval(TimelineScale scale, Date date, const Calendar& calendar);

// The span of a project view around `date`: on the day scale `interval`;
// otherwise from two days before the day of `date`, 14 days (week) or 35
// days (month); on the month scale a due date makes it the days up to the due
// date plus 5, within 14 ... 90 days.
DateInterval projectInterval(TimelineScale scale, Date date, std::optional<Date> due,
                             const Calendar& calendar);

// `date` moved by `count` shift units; unchanged when the calendar cannot add.
Date shift(TimelineScale scale, Date date, std::int64_t count, const Calendar& calendar);

}  // namespace timelineScale

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_SCALE_H_
