// CalendarGridGeometry: days laid out side by side as columns `columnWidth`
// points wide. Finds the column and day under a horizontal position,
// stretches one edge of an interval to the day of another column (by whole
// calendar days, never making it empty), and cuts an interval into one
// segment per day column it touches.
//
// An immutable value made by make(), which refuses an empty day list and a
// column width or hour height that is not a positive finite number, and days
// that are not finite moments; the days are taken as their day starts and
// are expected ascending and consecutive. A position becomes a column only
// through a clamped, NaN-safe conversion (NaN gives column 0).
#ifndef OVRA_ZONES_CALENDAR_GRID_GEOMETRY_H_
#define OVRA_ZONES_CALENDAR_GRID_GEOMETRY_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/calendar_day_segment.h"

namespace ovra {

class CalendarGridGeometry {
 public:
  enum class Edge { leading, trailing };

  static std::optional<CalendarGridGeometry> make(std::vector<Date> days, double columnWidth,
                                                  double hourHeight, const Calendar& calendar);

  const std::vector<Date>& days() const { return days_; }
  double columnWidth() const { return columnWidth_; }
  double hourHeight() const { return hourHeight_; }
  const Calendar& calendar() const { return calendar_; }

  // ⌊x / columnWidth⌋ limited to the grid's columns.
  std::int64_t column(double x) const;
  Date day(double x) const;
  // The interval with one edge moved by whole days into the column under
  // `x`; the other edge stays, and the interval never becomes empty. An
  // interval ending at midnight belongs to the day before for its trailing edge.
  DateInterval stretched(const DateInterval& interval, Edge edge, double x) const;
  std::vector<CalendarDaySegment> segments(const DateInterval& interval) const;

  // The pieces of `interval` in each of `days` (column = position in the
  // list), days it does not touch skipped; an instant belongs to the day
  // that holds it (the day starting then at midnight).
  static std::vector<CalendarDaySegment> segments(const DateInterval& interval,
                                                  const std::vector<Date>& days,
                                                  const Calendar& calendar);
  // True when the interval's start and its last moment (end − 1 s) lie on
  // different days.
  static bool spansDays(const DateInterval& interval, const Calendar& calendar);

 private:
  CalendarGridGeometry(std::vector<Date> days, double columnWidth, double hourHeight,
                       Calendar calendar);
  std::int64_t dayIndex(Date date) const;
  Date leadingShifted(const DateInterval& interval, std::int64_t k) const;
  Date trailingShifted(const DateInterval& interval, std::int64_t k) const;

  std::vector<Date> days_;
  double columnWidth_;
  double hourHeight_;
  Calendar calendar_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_GRID_GEOMETRY_H_
