/*
 * Maps dates to unit indices in a limited run of days or weeks, so that a view can scroll by
 * index. around() chooses the origin and length within the bounds, and materialized() picks the
 * part to lay out. Once needsReanchor() is true, a caller can build a new space with around() and
 * carry its offset over with rebased().
 */
#include "zones/calendar_space.h"

#include <algorithm>

#include "zones/saturating.h"

namespace ovra {

namespace {

using Mode = CalendarScroll::Mode;

std::int64_t byMode(Mode mode, std::int64_t day, std::int64_t week, std::int64_t month) {
  switch (mode) {
    case Mode::day: return day;
    case Mode::week: return week;
    case Mode::month: return month;
  }
  return day;
}

// a / b rounded toward minus infinity, for b > 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  // Division in C++ rounds toward zero, so -1 / 7 is 0 and has to be lowered to -1 for the day
  // before the origin.
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

CalendarSpace::CalendarSpace(Mode mode, Date origin, std::int64_t count)
    : mode_(mode), origin_(origin), count_(std::max<std::int64_t>(count, 1)) {}

std::int64_t CalendarSpace::span(Mode mode) { return byMode(mode, 180, 400, 260); }
std::int64_t CalendarSpace::visibleUnits(Mode mode) { return byMode(mode, 2, 7, 6); }
std::int64_t CalendarSpace::pad(Mode mode) { return byMode(mode, 1, 2, 2); }
std::int64_t CalendarSpace::reanchorMargin(Mode mode) { return byMode(mode, 45, 100, 65); }

CalendarSpace CalendarSpace::around(Date anchor, Mode mode, const DateInterval& bounds,
                                    const Calendar& calendar) {
  const std::int64_t unit = mode == Mode::month ? 7 : 1;
  const Date a = mode == Mode::month ? CalendarScroll::weekStart(anchor, calendar)
                                     : calendar.startOfDay(anchor);
  const Date lo = CalendarScroll::lowerLimit(mode, bounds, calendar);
  const Date end = calendar.startOfDay(bounds.end());
  // Reaches back a full span, or only to the lower limit when the anchor is near it.
  const Date origin = std::max(lo, CalendarScroll::add(-span(mode) * unit, a, calendar));
  const std::int64_t n = CalendarScroll::days(origin, end, calendar) / unit;
  // At most a span on each side plus the anchor's own unit, 361 in day mode; at least one screen,
  // even if the bounds hold less.
  return CalendarSpace(mode, origin, std::min(std::max(n, visibleUnits(mode)), 2 * span(mode) + 1));
}

std::int64_t CalendarSpace::index(Date date, const Calendar& calendar) const {
  return floorDivide(CalendarScroll::days(origin_, date, calendar), unitDays());
}

Date CalendarSpace::day(std::int64_t index, const Calendar& calendar) const {
  return CalendarScroll::add(saturating::mul(index, unitDays()), origin_, calendar);
}

UnitRange CalendarSpace::materialized(UnitRange visible) const {
  const std::int64_t p = pad(mode_);
  const std::int64_t lower = std::max<std::int64_t>(saturating::sub(visible.lowerBound, p), 0);
  const std::int64_t upper =
      std::min(std::max(saturating::add(visible.upperBound, p), saturating::add(lower, 1)), count_);
  // In week mode, visible units 0 to 7 give 0 to 9. If lower lies beyond the count, upper is
  // raised to it and the range is empty.
  return UnitRange{lower, std::max(upper, lower)};
}

bool CalendarSpace::needsMaterialize(UnitRange visible, UnitRange current) const {
  return materialized(visible) != current;
}

bool CalendarSpace::needsReanchor(Date first, const DateInterval& bounds,
                                  const Calendar& calendar) const {
  const std::int64_t i = index(first, calendar);
  const std::int64_t margin = reanchorMargin(mode_);
  // Compared with the origin around() would choose at the bounds' start, so a
  // month space built there (its origin moved to a week start) is not rebuilt
  // again and again.
  if (i < margin && origin_ > CalendarScroll::lowerLimit(mode_, bounds, calendar)) return true;
  // A day space of 361 units has a margin of 45 and 2 visible units, so this holds from index 315
  // on. It matters only while the bounds reach past the last unit.
  if (i > count_ - margin - visibleUnits(mode_)) {
    return day(count_, calendar) < calendar.startOfDay(bounds.end());
  }
  return false;
}

double CalendarSpace::rebased(double offset, double unit, const CalendarSpace& other,
                              const Calendar& calendar) const {
  // Adds the position of this origin in the other space. If that space starts 100 units earlier
  // and a unit is 50 points wide, an offset of 200 becomes 5200.
  return offset + static_cast<double>(other.index(origin_, calendar)) * unit;
}

}  // namespace ovra
