/*
 * Handles days set side by side as columns: finding the column under a position, moving an
 * interval's edge to another column, and cutting an interval into pieces per day. stretched()
 * turns a position into a shift in whole days, and leadingShifted() or trailingShifted() then
 * reduces that shift until the interval keeps a positive length. Shifts go through the calendar
 * rather than through multiples of 24 hours. The static segments() does the cutting and needs no
 * grid.
 */
#include "zones/calendar_grid_geometry.h"

#include <algorithm>
#include <cmath>

#include "zones/calendar_scroll.h"
#include "zones/saturating.h"

namespace ovra {

namespace {

bool isPositiveFinite(double x) { return x > 0 && std::isfinite(x); }

// The moment a trailing edge stands for: an end at midnight belongs to the day before.
Date lastMoment(const DateInterval& v) { return v.end() > v.start ? v.end() - 1 : v.end(); }

}  // namespace

std::optional<CalendarGridGeometry> CalendarGridGeometry::make(std::vector<Date> days,
                                                               double columnWidth,
                                                               double hourHeight,
                                                               const Calendar& calendar) {
  if (days.empty() || !isPositiveFinite(columnWidth) || !isPositiveFinite(hourHeight)) {
    return std::nullopt;
  }
  for (Date& day : days) {
    if (!std::isfinite(day)) return std::nullopt;
    day = calendar.startOfDay(day);
  }
  return CalendarGridGeometry(std::move(days), columnWidth, hourHeight, calendar);
}

CalendarGridGeometry::CalendarGridGeometry(std::vector<Date> days, double columnWidth,
                                           double hourHeight, Calendar calendar)
    : days_(std::move(days)),
      columnWidth_(columnWidth),
      hourHeight_(hourHeight),
      calendar_(std::move(calendar)) {}

// Not limited to the grid's columns as column() is, so an edge lying outside the grid is not
// treated as if it were in the first or last column.
std::int64_t CalendarGridGeometry::dayIndex(Date date) const {
  return CalendarScroll::days(days_.front(), date, calendar_);
}

std::int64_t CalendarGridGeometry::column(double x) const {
  return saturating::floorClamped(x / columnWidth_, 0, static_cast<std::int64_t>(days_.size()) - 1);
}

Date CalendarGridGeometry::day(double x) const { return days_[static_cast<std::size_t>(column(x))]; }

// The first of the shifts k, k − 1, ... 1 that keeps the start before the
// end. A shift past the whole days between the edges never does, so the
// search starts there instead of walking down from a far column (and the
// trailing search, with a day's margin for clock changes, likewise).
Date CalendarGridGeometry::leadingShifted(const DateInterval& v, std::int64_t k) const {
  // Moving the start earlier, or not at all, cannot pass the end, so no search is needed.
  if (k <= 0) return CalendarScroll::add(k, v.start, calendar_);
  const std::int64_t reach = calendar_.daysBetween(v.start, v.end()).value_or(0);
  // For Monday 10:00 to Wednesday 09:00 and k = 5, the search skips the far shifts; two days would
  // give Wednesday 10:00, past the end, so one day is used and the start becomes Tuesday 10:00.
  for (std::int64_t shift = std::min(k, saturating::add(reach, 1)); shift >= 1; --shift) {
    const Date moved = CalendarScroll::add(shift, v.start, calendar_);
    if (moved < v.end()) return moved;
  }
  // No shift fits, as for an interval from 10:00 to 11:00 on one day, so the edge stays where it
  // was.
  return v.start;
}

Date CalendarGridGeometry::trailingShifted(const DateInterval& v, std::int64_t k) const {
  if (k >= 0) return CalendarScroll::add(k, v.end(), calendar_);
  const std::int64_t reach = calendar_.daysBetween(v.start, v.end()).value_or(0);
  // Runs from the largest move back towards -1, so the first end found after the start is the one
  // nearest to the wanted column.
  for (std::int64_t shift = std::max(k, saturating::sub(-reach, 2)); shift <= -1; ++shift) {
    const Date moved = CalendarScroll::add(shift, v.end(), calendar_);
    if (moved > v.start) return moved;
  }
  return v.end();
}

DateInterval CalendarGridGeometry::stretched(const DateInterval& v, Edge edge, double x) const {
  // With an end at Wednesday 00:00 the edge counts as Tuesday's. Dragging it to Thursday gives k =
  // 2 and an end at Friday 00:00, so Thursday is covered in full.
  const Date reference = edge == Edge::leading ? v.start : lastMoment(v);
  const std::int64_t k = saturating::sub(column(x), dayIndex(reference));
  if (edge == Edge::leading) {
    const Date start = leadingShifted(v, k);
    return DateInterval{start, v.end() - start};
  }
  return DateInterval{v.start, trailingShifted(v, k) - v.start};
}

std::vector<CalendarDaySegment> CalendarGridGeometry::segments(const DateInterval& v) const {
  return segments(v, days_, calendar_);
}

// Monday 22:00 to Tuesday 03:00 gives two pieces: Monday's has only isFirst set and Tuesday's only
// isLast. A piece cut off by the listed days has the flag on that side unset.
std::vector<CalendarDaySegment> CalendarGridGeometry::segments(const DateInterval& v,
                                                               const std::vector<Date>& days,
                                                               const Calendar& calendar) {
  std::vector<CalendarDaySegment> out;
  for (std::size_t column = 0; column < days.size(); ++column) {
    const Date s = calendar.startOfDay(days[column]);
    const Date t = CalendarScroll::add(1, s, calendar);
    const auto c = static_cast<std::int64_t>(column);
    if (v.duration > 0) {
      const Date a = std::max(s, v.start);
      const Date b = std::min(t, v.end());
      // The strict comparison keeps an interval that ends at midnight from leaving an empty piece
      // in the next day.
      if (b > a) out.push_back({c, s, a, b, a == v.start, b == v.end()});
    } else if (s <= v.start && v.start < t) {
      out.push_back({c, s, v.start, v.end(), true, true});
    }
  }
  return out;
}

// Ending exactly at midnight does not count as reaching the next day: 22:00 to 00:00 gives false,
// 22:00 to 00:01 gives true.
bool CalendarGridGeometry::spansDays(const DateInterval& v, const Calendar& calendar) {
  return calendar.startOfDay(v.start) != calendar.startOfDay(lastMoment(v));
}

}  // namespace ovra
