/*
 * Computes which whole days a scrolling calendar shows and lays out, for one day, one week or a
 * 42-day month grid. clamp() limits the first visible day to the bounds, window() lays out days
 * around the clamped day, and needsRecentre() tells when that window should be built again. In
 * month mode the grid starts on a week start, and focusMonth() reads the month shown back from its
 * middle. Nothing is kept between calls.
 */
#include "zones/calendar_scroll.h"

#include <algorithm>
#include <cmath>

#include "zones/saturating.h"
#include "zones/scroll_bounds.h"

namespace ovra {

namespace {

using Mode = CalendarScroll::Mode;

Date dayOf(Date date, const Calendar& calendar) { return calendar.startOfDay(date); }

// The first day of the month holding the day of `date`, or that day itself.
Date monthStart(Date date, const Calendar& calendar) {
  const Date day = dayOf(date, calendar);
  const std::optional<DateInterval> month = calendar.monthInterval(day);
  return month ? month->start : day;
}

bool sameMonth(Date a, Date b, const Calendar& calendar) {
  const DateFields fa = calendar.fields(a);
  const DateFields fb = calendar.fields(b);
  return fa.year == fb.year && fa.month == fb.month;
}

bool withinDays(std::int64_t days, std::int64_t count) { return days >= 0 && days < count; }

}  // namespace

std::optional<Mode> CalendarScroll::mode(std::string_view rawValue) {
  // Compares with the texts of rawValue(), so parsing and writing cannot disagree.
  for (Mode m : allModes) {
    if (CalendarScroll::rawValue(m) == rawValue) return m;
  }
  return std::nullopt;
}

std::string_view CalendarScroll::rawValue(Mode mode) {
  switch (mode) {
    case Mode::day: return "day";
    case Mode::week: return "week";
    case Mode::month: return "month";
  }
  return "day";
}

DateInterval CalendarScroll::bounds(Date now, const Calendar& calendar) {
  return scrollBounds(now, calendar);
}

std::int64_t CalendarScroll::visibleDays(Mode mode) {
  switch (mode) {
    case Mode::day: return 1;
    case Mode::week: return 7;
    case Mode::month: return 42;
  }
  return 1;
}

std::int64_t CalendarScroll::padDays(Mode mode) {
  switch (mode) {
    case Mode::day: return 3;
    case Mode::week: return 14;
    case Mode::month: return 126;
  }
  return 3;
}

Date CalendarScroll::add(std::int64_t days, Date date, const Calendar& calendar) {
  if (std::optional<Date> moved = calendar.addingDays(days, date)) return *moved;
  return date + static_cast<double>(days) * 86400.0;
}

std::int64_t CalendarScroll::days(Date from, Date to, const Calendar& calendar) {
  // Both moments go to their day starts first, so the time of day does not count: 23:00 to 01:00
  // the next day is 1 day.
  return calendar.daysBetween(dayOf(from, calendar), dayOf(to, calendar)).value_or(0);
}

Date CalendarScroll::weekStart(Date date, const Calendar& calendar) {
  const Date day = dayOf(date, calendar);
  const std::optional<DateInterval> week = calendar.weekInterval(day);
  return week ? week->start : day;
}

Date CalendarScroll::initial(Date around, Mode mode, const Calendar& calendar) {
  switch (mode) {
    case Mode::day: return dayOf(around, calendar);
    case Mode::week: return weekStart(around, calendar);
    case Mode::month: return weekStart(monthStart(around, calendar), calendar);
  }
  return dayOf(around, calendar);
}

Date CalendarScroll::lowerLimit(Mode mode, const DateInterval& bounds, const Calendar& calendar) {
  const Date day = dayOf(bounds.start, calendar);
  if (mode != Mode::month) return day;
  const Date week = weekStart(day, calendar);
  // A week that began before the bounds is skipped. With weeks starting on Monday and bounds
  // starting on a Wednesday, the limit is the Monday five days later.
  return week < day ? add(7, week, calendar) : week;
}

Date CalendarScroll::clamp(Date date, Mode mode, const DateInterval& bounds,
                           const Calendar& calendar) {
  const Date lo = lowerLimit(mode, bounds, calendar);
  // The latest first day whose whole screen still ends within the bounds; month mode then moves it
  // back to a week start.
  Date hi = add(-visibleDays(mode), dayOf(bounds.end(), calendar), calendar);
  Date x = dayOf(date, calendar);
  if (mode == Mode::month) {
    hi = weekStart(hi, calendar);
    x = weekStart(x, calendar);
  }
  // When the bounds are shorter than a screen, hi falls below lo; raising it to lo makes lo the
  // only result.
  return std::min(std::max(lo, x), std::max(lo, hi));
}

std::vector<Date> CalendarScroll::window(Date around, Mode mode, const DateInterval& bounds,
                                         const Calendar& calendar) {
  const std::int64_t v = visibleDays(mode);
  const std::int64_t p = padDays(mode);
  const Date c = clamp(around, mode, bounds, calendar);
  const Date lo = lowerLimit(mode, bounds, calendar);
  const Date end = dayOf(bounds.end(), calendar);
  Date s = std::max(lo, add(-p, c, calendar));
  if (mode == Mode::month && s > lo) s = std::max(lo, weekStart(s, calendar));
  // Away from the bounds this gives the pad, the screen and the pad again: 3 + 1 + 3 = 7 days in
  // day mode, 294 in month mode. Near the end of the bounds it stops there, but asks for at least
  // one screen.
  std::int64_t n = std::min(std::max(days(s, end, calendar), v), days(s, add(p + v, c, calendar), calendar));
  // Month grids are laid out in whole weeks.
  if (mode == Mode::month) n -= n % 7;
  // days() gives 0 when the calendar cannot count, and the window must not be empty.
  n = std::max<std::int64_t>(n, 1);
  std::vector<Date> result;
  result.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) result.push_back(add(i, s, calendar));
  return result;
}

bool CalendarScroll::needsRecentre(Date first, const std::vector<Date>& window, Mode mode,
                                   const DateInterval& bounds, const Calendar& calendar) {
  if (window.empty()) return true;
  const std::int64_t v = visibleDays(mode);
  // Less than one screen is left before the first visible day. A window that already starts at the
  // lower limit cannot grow that way, so rebuilding it would repeat without end.
  if (days(window.front(), first, calendar) < v && window.front() > lowerLimit(mode, bounds, calendar)) {
    return true;
  }
  const Date afterLast = add(1, window.back(), calendar);
  // The same test behind the last visible day. In week mode, 5 laid-out days after the screen are
  // fewer than 7, so the window is rebuilt if the bounds reach further.
  if (days(add(v, first, calendar), afterLast, calendar) < v) {
    return afterLast < dayOf(bounds.end(), calendar);
  }
  return false;
}

Date CalendarScroll::step(Date date, std::int64_t pages, Mode mode, const Calendar& calendar) {
  switch (mode) {
    case Mode::day: return add(pages, date, calendar);
    case Mode::week: return add(saturating::mul(pages, 7), date, calendar);
    case Mode::month: break;
  }
  // Counts from the month in focus, because the grid often starts in the month before. With Monday
  // weeks, a grid from 27 January 2025 shows February; one page on gives 1 March, and so the grid
  // from 24 February.
  const Date month = focusMonth(date, calendar);
  const Date moved = calendar.addingMonths(pages, month).value_or(month);
  return weekStart(monthStart(moved, calendar), calendar);
}

Date CalendarScroll::focusMonth(Date first, const Calendar& calendar) {
  // When the grid starts with the week holding the 1st, that day is at most 6 days in, so 21 days
  // in falls between the 16th and the 22nd of the same month.
  return monthStart(add(21, first, calendar), calendar);
}

Date CalendarScroll::center(Date first, Mode mode, const Calendar& calendar) {
  const Date s = dayOf(first, calendar);
  switch (mode) {
    case Mode::day: return s;
    case Mode::week: return add(3, s, calendar);
    case Mode::month: return add(21, s, calendar);
  }
  return s;
}

// Undoes center() in day and week mode. In month mode it centres the week start of the given day
// instead, so that the grid still begins on a week start.
Date CalendarScroll::first(Date centering, Mode mode, const Calendar& calendar) {
  const Date s = dayOf(centering, calendar);
  switch (mode) {
    case Mode::day: return s;
    case Mode::week: return add(-3, s, calendar);
    case Mode::month: return add(-21, weekStart(s, calendar), calendar);
  }
  return s;
}

bool CalendarScroll::shows(Date date, Date first, Mode mode, const Calendar& calendar) {
  return withinDays(days(first, date, calendar), visibleDays(mode));
}

Date CalendarScroll::anchorDay(Date first, Date selected, Date now, Mode mode,
                               const Calendar& calendar) {
  const Date f = dayOf(first, calendar);
  // The order is the priority: the selected day wins over today when both qualify.
  const Date candidates[] = {dayOf(selected, calendar), dayOf(now, calendar)};
  switch (mode) {
    case Mode::day: return f;
    case Mode::week:
      for (Date c : candidates) {
        if (withinDays(days(f, c, calendar), 7)) return c;
      }
      return f;
    case Mode::month: break;
  }
  const Date month = focusMonth(f, calendar);
  for (Date c : candidates) {
    // Being on the grid is not enough, since it also shows days of the neighbouring months.
    if (sameMonth(c, month, calendar) && withinDays(days(f, c, calendar), 42)) return c;
  }
  // Falls back to the 1st of the month in focus, or to the first visible day if that is later.
  return std::max(f, month);
}

std::int64_t CalendarScroll::index(double offset, double unit) {
  // Written so that a NaN unit also gives 0.
  if (!(unit > 0)) return 0;
  return saturating::floorToInt(offset / unit);
}

double CalendarScroll::snapped(double offset, double unit) {
  if (!(unit > 0)) return offset;
  // Rounds to the nearest unit where index() rounds down: with an offset of 150 and a unit of 100,
  // index() gives 1 and this gives 200.
  return std::round(offset / unit) * unit;
}

std::int64_t CalendarScroll::index(Date date, const std::vector<Date>& days,
                                   const Calendar& calendar) {
  if (days.empty()) return 0;
  // Counts from the first element without searching the array, so the result can be negative or
  // past its end.
  return CalendarScroll::days(days.front(), date, calendar);
}

}  // namespace ovra
