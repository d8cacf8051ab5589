/*
 * Moves a date by a whole count of one unit, always through the caller's calendar. Days and months
 * go straight to it, weeks are turned into days first, and hours are added as seconds and then
 * checked against the calendar's range.
 */
#include "timeline/calendar_component.h"

#include <cmath>
#include <limits>

#include "platform/calendar.h"

namespace ovra {

namespace {

constexpr std::int64_t kDaysPerWeek = 7;

std::optional<Date> addingHours(const Calendar& calendar, std::int64_t count, Date date) {
  Date moved = date + static_cast<double>(count) * 3600.0;
  if (!std::isfinite(moved)) return std::nullopt;
  // A zero-day addition answers whether the calendar can still express it.
  if (!calendar.addingDays(0, moved)) return std::nullopt;
  return moved;
}

std::optional<Date> addingWeeks(const Calendar& calendar, std::int64_t count, Date date) {
  // Checking against the divided limit keeps the multiplication below from overflowing, which for
  // a signed integer is undefined behaviour rather than a wrap.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / kDaysPerWeek;
  if (count > limit || count < -limit) return std::nullopt;
  return calendar.addingDays(count * kDaysPerWeek, date);
}

}  // namespace

std::optional<Date> adding(const Calendar& calendar, CalendarComponent component,
                           std::int64_t count, Date date) {
  switch (component) {
    case CalendarComponent::hour:
      return addingHours(calendar, count, date);
    case CalendarComponent::day:
      return calendar.addingDays(count, date);
    case CalendarComponent::weekOfYear:
      return addingWeeks(calendar, count, date);
    case CalendarComponent::month:
      return calendar.addingMonths(count, date);
  }
  // Each enumerator returns above, so only a value cast from outside the enumeration gets here.
  return std::nullopt;
}

}  // namespace ovra
