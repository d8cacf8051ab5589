// CalendarScroll: the date arithmetic of the calendar's scrolling strip of
// whole days, in three modes (one day, one week, a month as a six-week grid).
// Only a window of days around the visible part is laid out; the window is
// rebuilt (recentred) when the visible part nears one of its ends.
//
// Static, pure operations; every one takes the calendar to compute in and
// never fails. "The day of d" is calendar.startOfDay(d). Every day returned
// is such a day start, except add() and the day and week steps of step(),
// which keep the time of day of their input. Offsets and unit widths are
// doubles in view points; they become integers only through a saturating,
// NaN-safe conversion.
#ifndef OVRA_ZONES_CALENDAR_SCROLL_H_
#define OVRA_ZONES_CALENDAR_SCROLL_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct CalendarScroll {
  CalendarScroll() = delete;

  enum class Mode { day, week, month };
  static constexpr std::array<Mode, 3> allModes = {Mode::day, Mode::week, Mode::month};
  // "day", "week", "month"; any other text (case, spaces, empty) gives absent.
  static std::optional<Mode> mode(std::string_view rawValue);
  static std::string_view rawValue(Mode mode);

  // From 36525 days before the day of now to 36525 days after it: the
  // timeline viewport's bounds.
  static DateInterval bounds(Date now, const Calendar& calendar);
  // Days on screen (1, 7, 42) and the reserve laid out on each side (3, 14, 126).
  static std::int64_t visibleDays(Mode mode);
  static std::int64_t padDays(Mode mode);

  // The start of the calendar week holding the day of `date`.
  static Date weekStart(Date date, const Calendar& calendar);
  // The first day shown for `date`: its day, its week's start, or the week
  // start on or before the 1st of its month.
  static Date initial(Date around, Mode mode, const Calendar& calendar);
  // The allowed first day nearest the day of `date` (its week start in month mode).
  static Date clamp(Date date, Mode mode, const DateInterval& bounds, const Calendar& calendar);
  // `days` calendar days after `date` (before when negative), same time of
  // day; plain 86400-second days when the calendar cannot add them.
  static Date add(std::int64_t days, Date date, const Calendar& calendar);
  // The consecutive days to lay out around `date`; never empty.
  static std::vector<Date> window(Date around, Mode mode, const DateInterval& bounds,
                                  const Calendar& calendar);
  // Whole days from the day of `from` to the day of `to`; 0 when the
  // calendar cannot count them.
  static std::int64_t days(Date from, Date to, const Calendar& calendar);
  static bool needsRecentre(Date first, const std::vector<Date>& window, Mode mode,
                            const DateInterval& bounds, const Calendar& calendar);
  // One screen forward (or back for negative pages).
  static Date step(Date date, std::int64_t pages, Mode mode, const Calendar& calendar);
  // The first day of the month in focus of a grid starting at `first`.
  static Date focusMonth(Date first, const Calendar& calendar);
  static Date center(Date first, Mode mode, const Calendar& calendar);
  static Date first(Date centering, Mode mode, const Calendar& calendar);
  static bool shows(Date date, Date first, Mode mode, const Calendar& calendar);
  // The day to keep in view among the first visible day, the selected day and today.
  static Date anchorDay(Date first, Date selected, Date now, Mode mode, const Calendar& calendar);
  // ⌊offset / unit⌋ when unit > 0, else 0 (NaN gives 0, beyond the integer
  // range its ends).
  static std::int64_t index(double offset, double unit);
  // The offset rounded to whole units (halves away from zero) when unit > 0.
  static double snapped(double offset, double unit);
  // Days from the array's first day to the day of `date`; 0 for an empty array.
  static std::int64_t index(Date date, const std::vector<Date>& days, const Calendar& calendar);

  // The earliest first visible day: the day of the bounds' start, in month
  // mode the first week start on or after it.
  static Date lowerLimit(Mode mode, const DateInterval& bounds, const Calendar& calendar);
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_SCROLL_H_
