/*
 * Converts between dates and points through one linear factor, pointsPerSecond(), fixed by the
 * interval and the drawn width. Gestures turn a pointer distance into seconds, shift an edge or
 * the whole interval, and snap the result to the scale's grid. Hit tests go through span(), so
 * they agree with the widened extent of a narrow bar. Calendar calls find days and columns, with
 * fixed lengths as the fallback.
 */
#include "timeline/timeline_geometry.h"

#include <algorithm>
#include <cmath>

namespace ovra {

namespace {

constexpr double kHour = 3600;
// 18 points: two grips with at least one edge width of body between them.
constexpr double kGripZone = 3 * TimelineGeometry::edgeWidth;

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

// `date` rounded to whole steps from `dayStart`, halves away from it.
Date roundedFrom(Date dayStart, Date date, double step) {
  return dayStart + std::round((date - dayStart) / step) * step;
}

// hour:00:00 on the day of `day`, searched forward; absent for an hour that
// is not a clock hour or a time the day lacks.
std::optional<Date> hourOnDay(const Calendar& calendar, std::int64_t hour, Date day) {
  if (hour < 0 || hour > 23) return std::nullopt;
  return calendar.bySettingTime(static_cast<std::int32_t>(hour), 0, 0, day);
}

}  // namespace

TimelineGeometry::TimelineGeometry(DateInterval interval, TimelineScale scale, double available,
                                   Calendar calendar)
    : interval_(interval), scale_(scale), calendar_(std::move(calendar)) {
  // A width that is not a number fails the comparison and gives the minimum.
  double minimum = minimumWidth(interval, scale);
  width_ = available > minimum ? available : minimum;
}

double TimelineGeometry::minimumWidth(DateInterval interval, TimelineScale scale) {
  // With a unit of one hour, 90 minutes give ceil(1.5) = 2 unit widths.
  return std::ceil(interval.duration / timelineScale::unitLength(scale)) *
         timelineScale::minUnitWidth(scale);
}

double TimelineGeometry::pointsPerSecond() const {
  return interval_.duration > 0 ? width_ / interval_.duration : 0;
}

double TimelineGeometry::x(Date date) const { return (date - interval_.start) * pointsPerSecond(); }

Date TimelineGeometry::date(double x) const {
  double perSecond = pointsPerSecond();
  return perSecond > 0 ? interval_.start + x / perSecond : interval_.start;
}

Date TimelineGeometry::snapped(Date date) const {
  Date day = calendar_.startOfDay(date);
  if (scale_ != TimelineScale::month)
    return roundedFrom(day, date, timelineScale::snapStep(scale_));
  // If the calendar cannot add a day, next equals day and the result is still the day's start. The
  // midpoint follows the real length of the day: 11.5 hours into one of 23 hours.
  Date next = calendar_.startOfDay(calendar_.addingDays(1, day).value_or(day));
  return date - day < next - date ? day : next;
}

double TimelineGeometry::offsetSeconds(double dx) const {
  double perSecond = pointsPerSecond();
  return perSecond > 0 ? dx / perSecond : 0;
}

DateInterval TimelineGeometry::moved(DateInterval interval, double dx) const {
  return DateInterval{snapped(interval.start + offsetSeconds(dx)), interval.duration};
}

DateInterval TimelineGeometry::resized(DateInterval interval, TimelineHandle edge,
                                       double dx) const {
  double step = timelineScale::snapStep(scale_);
  switch (edge) {
    case TimelineHandle::start: {
      // The limit applies after snapping, so it may lie off the grid: with a quarter-hour step,
      // the start of a bar 10:00–10:20 stops at 10:05.
      Date start = std::min(snapped(interval.start + offsetSeconds(dx)), interval.end() - step);
      return between(start, interval.end());
    }
    case TimelineHandle::end: {
      Date end = std::max(snapped(interval.end() + offsetSeconds(dx)), interval.start + step);
      return between(interval.start, end);
    }
    case TimelineHandle::body:
    case TimelineHandle::link:
      break;
  }
  return moved(interval, dx);
}

DateInterval TimelineGeometry::dropInterval(double x, std::int64_t workStartHour,
                                            std::int64_t workEndHour) const {
  Date at = date(x);
  Date day = calendar_.startOfDay(at);
  if (scale_ == TimelineScale::day) {
    double quarter = timelineScale::snapStep(TimelineScale::day);
    // Rounds down rather than to the nearest step, so the slot begins at or before the pointer: a
    // drop at 10:14 plans 10:00–11:00.
    return DateInterval{day + std::floor((at - day) / quarter) * quarter, kHour};
  }
  Date start = hourOnDay(calendar_, workStartHour, day).value_or(day);
  Date end = hourOnDay(calendar_, workEndHour, day).value_or(start + kHour);
  // Working hours from 17 to 9 give 17:00–18:00.
  if (!(end > start)) end = start + kHour;
  return between(start, end);
}

std::pair<double, double> TimelineGeometry::span(DateInterval interval) const {
  double start = x(interval.start);
  // Widening moves only the right end; the left one stays at the true start.
  return {start, std::max(x(interval.end()), start + minBarWidth)};
}

std::optional<TimelineHandle> TimelineGeometry::hit(DateInterval interval, double x) const {
  auto [start, end] = span(interval);
  // For a bar drawn from 100 to 140, up to 106 is the start grip, from 134 the end grip, and
  // beyond 140 up to 154 the link zone. A bar narrower than the grip zone is all body, so it can
  // still be moved.
  if (x > end && x <= end + linkWidth) return TimelineHandle::link;
  if (x < start || x > end) return std::nullopt;
  if (end - start < kGripZone) return TimelineHandle::body;
  if (x >= end - edgeWidth) return TimelineHandle::end;
  if (x <= start + edgeWidth) return TimelineHandle::start;
  return TimelineHandle::body;
}

std::vector<DateInterval> TimelineGeometry::columns() const {
  std::vector<DateInterval> out;
  Date end = interval_.end();
  if (!std::isfinite(interval_.start) || !std::isfinite(end)) return out;
  CalendarComponent unit = timelineScale::unit(scale_);
  double fallback = timelineScale::unitLength(scale_);
  for (Date cursor = interval_.start; cursor < end && out.size() < columnLimit;) {
    // Steps from the cursor, not from a whole unit: hours over 10:30–12:00 give 10:30–11:30 and
    // 11:30–12:00.
    Date next = adding(calendar_, unit, 1, cursor).value_or(cursor + fallback);
    if (!(next > cursor)) next = cursor + fallback;
    // Near 1e300 adding a unit leaves the number unchanged; without this stop the loop would add
    // empty columns up to the limit.
    if (!(next > cursor)) break;  // beyond the precision of a date: no further column
    out.push_back(between(cursor, std::min(next, end)));
    cursor = next;
  }
  return out;
}

}  // namespace ovra
