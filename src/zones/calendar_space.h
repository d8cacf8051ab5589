// CalendarSpace: the scroll space of one calendar mode, a run of `count`
// units (days; weeks in month mode) starting at an origin day. The view lays
// units out by index; the space turns dates into unit indices and back,
// chooses the index range to lay out around the visible units, says when it
// must be rebuilt around the first visible day, and carries a scroll offset
// over into a new space.
//
// A value; count is at least 1. Day arithmetic is CalendarScroll's. Index
// arithmetic saturates at the ends of the 64-bit range instead of overflowing.
#ifndef OVRA_ZONES_CALENDAR_SPACE_H_
#define OVRA_ZONES_CALENDAR_SPACE_H_

#include <cstdint>

#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/calendar_scroll.h"

namespace ovra {

// A half-open range of unit indices, lowerBound ..< upperBound.
struct UnitRange {
  std::int64_t lowerBound = 0;
  std::int64_t upperBound = 0;
  friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

class CalendarSpace {
 public:
  using Mode = CalendarScroll::Mode;

  // A count below 1 becomes 1; the origin is kept as given.
  CalendarSpace(Mode mode, Date origin, std::int64_t count);

  // Reach on each side of the anchor (180, 400, 260 units), units on screen
  // (2, 7, 6) and the margin laid out beyond them (1, 2, 2).
  static std::int64_t span(Mode mode);
  static std::int64_t visibleUnits(Mode mode);
  static std::int64_t pad(Mode mode);

  // The space around `anchor`, kept inside the scroll bounds.
  static CalendarSpace around(Date anchor, Mode mode, const DateInterval& bounds,
                              const Calendar& calendar);

  Mode mode() const { return mode_; }
  Date origin() const { return origin_; }
  std::int64_t count() const { return count_; }
  // 7 in month mode, else 1.
  std::int64_t unitDays() const { return mode_ == Mode::month ? 7 : 1; }

  // The unit holding the day of `date` (rounded toward minus infinity: the
  // day before the origin of a month space is unit -1).
  std::int64_t index(Date date, const Calendar& calendar) const;
  // The first day of unit `index`.
  Date day(std::int64_t index, const Calendar& calendar) const;
  // The units to lay out for the visible ones: the visible range widened by
  // the pad, cut to 0 ..< count; at least one unit unless it starts at or
  // beyond count.
  UnitRange materialized(UnitRange visible) const;
  bool needsMaterialize(UnitRange visible, UnitRange current) const;
  // True when the first visible day nears an end of the space that can still
  // grow toward the bounds.
  bool needsReanchor(Date first, const DateInterval& bounds, const Calendar& calendar) const;
  // The scroll offset `offset`, measured in this space with units `unit`
  // points wide, as an offset in `other`.
  double rebased(double offset, double unit, const CalendarSpace& other,
                 const Calendar& calendar) const;

  friend bool operator==(const CalendarSpace&, const CalendarSpace&) = default;

 private:
  static std::int64_t reanchorMargin(Mode mode);

  Mode mode_;
  Date origin_;
  std::int64_t count_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_SPACE_H_
