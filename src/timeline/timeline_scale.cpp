/*
 * Turns a zoom level and a date into the units, widths, steps and spans a timeline is laid out
 * with. `interval` and `projectInterval` ask the calendar first, so a day of 23 or 25 hours keeps
 * its real length, and use multiples of 86400 seconds only when it has no answer. `shift` takes
 * its unit from `shiftComponent`. Nothing here keeps state, so calls may come in any order.
 */
#include "timeline/timeline_scale.h"

#include <algorithm>

namespace ovra::timelineScale {

namespace {

constexpr double kSecondsPerDay = 86400;

// The duration is elapsed seconds, so a span across a clock change is not a multiple of 86400.
DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

DateInterval dayInterval(Date date, const Calendar& calendar) {
  if (std::optional<DateInterval> day = calendar.dayInterval(date)) return *day;
  return DateInterval{date, kSecondsPerDay};
}

DateInterval weekInterval(Date date, const Calendar& calendar) {
  Date day = calendar.startOfDay(date);
  // The end is counted from the moved start, not from `date`: the 10th gives a span from the 7th
  // to the 21st, with the 10th as its fourth day.
  Date start = calendar.addingDays(-3, day).value_or(day - 3 * kSecondsPerDay);
  Date end = calendar.addingDays(14, start).value_or(start + 14 * kSecondsPerDay);
  return between(start, end);
}

DateInterval monthInterval(Date date, const Calendar& calendar) {
  if (std::optional<DateInterval> month = calendar.monthInterval(date)) return *month;
  // Without a calendar month the span begins at the day of `date` itself, not at the first of the
  // month.
  return DateInterval{calendar.startOfDay(date), 31 * kSecondsPerDay};
}

std::int64_t projectDays(TimelineScale scale, Date start, std::optional<Date> due,
                         const Calendar& calendar) {
  if (scale != TimelineScale::month) return 14;
  if (!due) return 35;
  std::int64_t days = calendar.daysBetween(start, *due).value_or(0);
  // A due date 20 days after `start` gives 25 days. One 3 days after gives 8, raised to 14, as is
  // a due date in the past; 200 days gives 205, cut to 90.
  return std::clamp<std::int64_t>(days + 5, 14, 90);
}

}  // namespace

std::string_view rawValue(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::day:
      return "day";
    case TimelineScale::week:
      return "week";
    case TimelineScale::month:
      return "month";
  }
  // Reached only by a value outside the three cases; here and after the switches below, the day
  // scale's answer is used.
  return "day";
}

std::optional<TimelineScale> fromRawValue(std::string_view text) {
  for (TimelineScale scale : allCases) {
    if (rawValue(scale) == text) return scale;
  }
  return std::nullopt;
}

CalendarComponent unit(TimelineScale scale) {
  return scale == TimelineScale::day ? CalendarComponent::hour : CalendarComponent::day;
}

CalendarComponent loadStep(TimelineScale scale) { return unit(scale); }

double unitLength(TimelineScale scale) {
  return scale == TimelineScale::day ? 3600 : kSecondsPerDay;
}

double minUnitWidth(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::day:
      return 40;
    case TimelineScale::week:
      return 64;
    case TimelineScale::month:
      return 28;
  }
  return 40;
}

double snapStep(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::day:
      return 900;
    case TimelineScale::week:
      return 3600;
    case TimelineScale::month:
      return kSecondsPerDay;
  }
  return 900;
}

CalendarComponent shiftComponent(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::day:
      return CalendarComponent::day;
    case TimelineScale::week:
      return CalendarComponent::weekOfYear;
    case TimelineScale::month:
      return CalendarComponent::month;
  }
  return CalendarComponent::day;
}

DateInterval interval(TimelineScale scale, Date date, const Calendar& calendar) {
  switch (scale) {
    case TimelineScale::day:
      return dayInterval(date, calendar);
    case TimelineScale::week:
      return weekInterval(date, calendar);
    case TimelineScale::month:
      return monthInterval(date, calendar);
  }
  return dayInterval(date, calendar);
}

DateInterval projectInterval(TimelineScale scale, Date date, std::optional<Date> due,
                             const Calendar& calendar) {
  if (scale == TimelineScale::day) return interval(scale, date, calendar);
  Date day = calendar.startOfDay(date);
  Date start = calendar.addingDays(-2, day).value_or(day);
  // Days are counted from the moved start: a due date 30 days after `date` is 32 days from
  // `start`, which makes 37 and ends the span 5 days past it.
  std::int64_t days = projectDays(scale, start, due, calendar);
  Date end =
      calendar.addingDays(days, start).value_or(start + static_cast<double>(days) * kSecondsPerDay);
  return between(start, end);
}

Date shift(TimelineScale scale, Date date, std::int64_t count, const Calendar& calendar) {
  // A result equal to `date` can mean a count of 0 or a calendar without an answer; callers cannot
  // tell the two apart.
  return adding(calendar, shiftComponent(scale), count, date).value_or(date);
}

}  // namespace ovra::timelineScale
