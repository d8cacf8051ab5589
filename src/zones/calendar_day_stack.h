// CalendarDayStack: days laid out one below another in view points. Above
// each day lies a band `gap` points high, then the day's 24 hours at
// `hourHeight` points each: day i occupies [pitch × i, pitch × (i + 1)), its
// hours start at top(i) = pitch × i + gap. Converts between moments and
// vertical positions, finds the day and band under a position, moves a moment
// by a drag distance and clips an interval to the stack.
//
// An immutable value made by make(), which refuses an empty day list, an
// hourHeight that is not a positive finite number, a gap that is not a finite
// number >= 0, and days that are not finite moments. The days are taken as
// their day starts; the operations rely on them being ascending and
// consecutive. A position becomes a day index only through a clamped, NaN-safe
// conversion (NaN gives day 0).
#ifndef OVRA_ZONES_CALENDAR_DAY_STACK_H_
#define OVRA_ZONES_CALENDAR_DAY_STACK_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/calendar_day_segment.h"

namespace ovra {

class CalendarDayStack {
 public:
  static std::optional<CalendarDayStack> make(std::vector<Date> days, double hourHeight,
                                              double gap, const Calendar& calendar);

  const std::vector<Date>& days() const { return days_; }
  double hourHeight() const { return hourHeight_; }
  double gap() const { return gap_; }
  const Calendar& calendar() const { return calendar_; }

  double dayHeight() const { return 24 * hourHeight_; }
  double pitch() const { return dayHeight() + gap_; }
  double height() const { return pitch() * static_cast<double>(days_.size()); }
  // From the first day to the day after the last.
  DateInterval interval() const { return interval_; }
  double bandTop(std::int64_t day) const { return pitch() * static_cast<double>(day); }
  double top(std::int64_t day) const { return bandTop(day) + gap_; }

  // Whole days from the first day to the day of `date` (0 when the calendar
  // cannot count them).
  std::int64_t index(Date date) const;
  // The position of `date`; with `end` set, a moment at a day's midnight is
  // the bottom of the day before (where an interval ending then ends).
  // Outside the stack, hours continue above the first band and below the
  // last day.
  double y(Date date, bool end) const;
  // The day under `y`, limited to the stack's days.
  std::int64_t dayIndex(double y) const;
  bool isBand(double y) const;
  // The moment at `y`: inside a band the start of its day, inside a day's
  // hours a moment of that day (capped at the day's real length).
  Date date(double y) const;
  // The moment a drag of `distance` points takes `date` to.
  Date moved(Date date, double distance, bool end) const;
  // The interval clipped to the stack, or absent when it misses it.
  std::optional<CalendarDaySegment> segment(const DateInterval& interval) const;

  friend bool operator==(const CalendarDayStack&, const CalendarDayStack&) = default;

 private:
  CalendarDayStack(std::vector<Date> days, double hourHeight, double gap, Calendar calendar);
  std::int64_t clampedIndex(std::int64_t index) const;
  double hoursInDay(std::int64_t index) const;

  std::vector<Date> days_;
  double hourHeight_;
  double gap_;
  Calendar calendar_;
  DateInterval interval_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_DAY_STACK_H_
