// TimelineGeometry: the horizontal arithmetic of the planning timeline over
// one shown interval: dates to positions and back, snapping to the scale's
// step, and the intervals that pointer gestures on bars make (move, resize
// from either edge, drop on empty space), hit tests and the unit columns.
//
// A value: the interval, the scale, the drawn width (never below the
// interval's minimum width at that scale) and the calendar of every day
// question. Positions and widths are points, durations seconds. Day
// arithmetic is calendar arithmetic; fixed seconds are used only where the
// calendar gives no date. Nothing here throws; a zero-length interval has 0
// points per second, and every position then maps to its start.
#ifndef OVRA_TIMELINE_TIMELINE_GEOMETRY_H_
#define OVRA_TIMELINE_TIMELINE_GEOMETRY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/calendar.h"
#include "timeline/timeline_scale.h"

namespace ovra {

// The part of a bar under a point.
enum class TimelineHandle { body, start, end, link };

class TimelineGeometry {
 public:
  static constexpr double minBarWidth = 6;  // the narrowest drawn bar
  static constexpr double edgeWidth = 6;    // the grip zone at each end of a bar
  static constexpr double linkWidth = 14;   // the zone right of a bar that starts a link
  // The most columns drawn: more than a leap year of hours, 27 years of days.
  static constexpr std::size_t columnLimit = 10000;

  // `available` points, raised to the interval's minimum width at `scale`.
  TimelineGeometry(DateInterval interval, TimelineScale scale, double available, Calendar calendar);

  // ceiling(duration / unit length) × the scale's minimum unit width: a
  // partial unit counts as a whole one.
  static double minimumWidth(DateInterval interval, TimelineScale scale);

  const DateInterval& interval() const { return interval_; }
  TimelineScale scale() const { return scale_; }
  double width() const { return width_; }
  const Calendar& calendar() const { return calendar_; }

  // width / duration, or 0 for an interval without length.
  double pointsPerSecond() const;
  // The position of `date`; negative before the interval's start.
  double x(Date date) const;
  // The date at position `x`; the interval's start when there are no points
  // per second.
  Date date(double x) const;

  // The nearest snap point: quarter hours (day scale) or hours (week) from
  // the start of the date's day, halves rounding away from the day's start;
  // on the month scale the nearer of the day's start and the next day's,
  // the next one when both are equally near.
  Date snapped(Date date) const;
  // `interval` moved by `dx` points: its start snapped, its duration kept.
  DateInterval moved(DateInterval interval, double dx) const;
  // `interval` with the dragged edge moved by `dx` points and snapped, never
  // shorter than one snap step; body and link move the whole interval.
  DateInterval resized(DateInterval interval, TimelineHandle edge, double dx) const;
  // What a drop at `x` plans: on the day scale the hour from the quarter hour
  // that holds the date; otherwise the working hours of that day (an hour
  // from the start when the end is not after it).
  DateInterval dropInterval(double x, std::int64_t workStartHour, std::int64_t workEndHour) const;

  // The drawn extent (start, end) of a bar over `interval`, at least
  // minBarWidth wide.
  std::pair<double, double> span(DateInterval interval) const;
  // The handle of a bar over `interval` at position `x`, or absent.
  std::optional<TimelineHandle> hit(DateInterval interval, double x) const;
  // The unit columns of the shown interval: calendar hours (day scale) or
  // days, the first from the interval's start, the last cut at its end. At
  // most columnLimit of them: a longer interval (an end of 1e300 or beyond
  // a date's precision included) gives its first columnLimit columns, the
  // same as a shorter interval would.
  std::vector<DateInterval> columns() const;

  friend bool operator==(const TimelineGeometry&, const TimelineGeometry&) = default;

 private:
  double offsetSeconds(double dx) const;

  DateInterval interval_;
  TimelineScale scale_;
  double width_;
  Calendar calendar_;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_GEOMETRY_H_
