/*
 * Computes which dates a timeline shows and how much content is laid out around them. `window` and
 * `width` size the content for a visible interval, `visible` and `offset` convert between scroll
 * position and dates, and `needsRecentre` tells when the window has to be rebuilt. `initial`,
 * `step` and `rescaled` each end in `clamp`, which keeps their result inside the bounds. Bounds
 * passed in should come from `bounds`, since whole-day window edges meet them only if they are day
 * starts too.
 */
#include "timeline/timeline_viewport.h"

#include <algorithm>

namespace ovra {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kHalfWeek = 302400;

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

// The start of the day `days` calendar days from `day`, or `day` when the
// calendar cannot add them. Taking the start of the day reached keeps a
// bound on the day's first moment where that day has no midnight.
Date dayStartAfter(const Calendar& calendar, std::int64_t days, Date day) {
  std::optional<Date> reached = calendar.addingDays(days, day);
  return reached ? calendar.startOfDay(*reached) : day;
}

}  // namespace

double TimelineViewport::visibleLength(TimelineScale scale) {
  switch (scale) {
    case TimelineScale::day:
      return kSecondsPerDay;
    case TimelineScale::week:
      return 14 * kSecondsPerDay;
    case TimelineScale::month:
      return 30 * kSecondsPerDay;
  }
  return kSecondsPerDay;
}

DateInterval TimelineViewport::bounds(Date now, const Calendar& calendar) {
  return scrollBounds(now, calendar);
}

DateInterval TimelineViewport::initial(Date date, TimelineScale scale, Date now,
                                       const Calendar& calendar) {
  // Only the start is taken from the scale's interval: a 31-day month opens on its first 30 days,
  // so the zoom is the same for every month.
  Date start = timelineScale::interval(scale, date, calendar).start;
  return clamp(DateInterval{start, visibleLength(scale)}, bounds(now, calendar));
}

DateInterval TimelineViewport::clamp(DateInterval interval, DateInterval bounds) {
  // Cutting the length first ensures that pulling the start back from the upper bound cannot push
  // it below the lower one. In bounds 0 to 100, an interval from 90 with length 30 becomes 70 to
  // 100.
  double length = std::min(interval.duration, bounds.duration);
  Date start = std::max(interval.start, bounds.start);
  if (start + length > bounds.end()) start = bounds.end() - length;
  return DateInterval{start, length};
}

DateInterval TimelineViewport::window(DateInterval visible, DateInterval bounds,
                                      const Calendar& calendar) {
  double reach = pad * visible.duration;
  Date low = std::max(visible.start - reach, bounds.start);
  Date high = std::min(visible.end() + reach, bounds.end());
  Date start = calendar.startOfDay(low);
  Date end = calendar.startOfDay(high);
  // A `high` that is already a day start adds no day; one inside a day is rounded up to the next
  // day start.
  if (end < high) end = dayStartAfter(calendar, 1, end);
  if (end < high) end = high;  // the calendar could not add the day
  std::optional<Date> nextDay = calendar.addingDays(1, start);
  // An empty visible interval on a day start can leave both edges equal; the window is then that
  // one day.
  Date shortest = nextDay ? calendar.startOfDay(*nextDay) : start + kSecondsPerDay;
  return between(start, std::max(end, shortest));
}

bool TimelineViewport::needsRecentre(DateInterval visible, DateInterval window,
                                     DateInterval bounds) {
  double length = visible.duration;
  // A side touching the bounds cannot grow, so closeness there is ignored; otherwise a view at the
  // limit would ask for a new window without end. A 14-day view starts with about 42 days on each
  // side and asks once fewer than 14 remain.
  if (visible.start - window.start < length && window.start > bounds.start) return true;
  if (window.end() - visible.end() < length) return window.end() < bounds.end();
  return false;
}

double TimelineViewport::width(double room, DateInterval window, double visibleLength) {
  // With 700 points showing 14 days of a 98-day window, the content is 4900 points wide.
  return visibleLength > 0 ? room * window.duration / visibleLength : room;
}

DateInterval TimelineViewport::visible(const TimelineGeometry& geometry, double offset,
                                       double room) {
  Date first = geometry.date(offset);
  Date second = geometry.date(offset + room);
  return between(first, std::max(first, second));
}

double TimelineViewport::offset(Date date, const TimelineGeometry& geometry, double room) {
  // Content narrower than the room gives 0, so it stays put. At width 4900 and room 700 the last
  // offset is 4200, and a date at 4500 appears 300 points in.
  double last = std::max(geometry.width() - room, 0.0);
  return std::min(last, std::max(geometry.x(date), 0.0));
}

DateInterval TimelineViewport::step(DateInterval visible, std::int64_t count, TimelineScale scale,
                                    DateInterval bounds, const Calendar& calendar) {
  Date start = timelineScale::shift(scale, visible.start, count, calendar);
  return clamp(DateInterval{start, visible.duration}, bounds);
}

DateInterval TimelineViewport::rescaled(DateInterval visible, TimelineScale scale,
                                        DateInterval bounds) {
  double length = visibleLength(scale);
  // The middle stays fixed, not the start: a 14-day view has its middle 7 days in, and the day
  // scale then shows day 6.5 to 7.5.
  Date middle = visible.start + visible.duration / 2;
  return clamp(DateInterval{middle - length / 2, length}, bounds);
}

Date TimelineViewport::anchorDay(DateInterval visible, TimelineScale scale,
                                 const Calendar& calendar) {
  // A week view opened for the 10th starts on the 7th; half a week in is noon on the 10th, which
  // leads back to that day. The middle of its 14 days would give the 14th.
  if (scale == TimelineScale::week) return calendar.startOfDay(visible.start + kHalfWeek);
  return calendar.startOfDay(visible.start + visible.duration / 2);
}

}  // namespace ovra
