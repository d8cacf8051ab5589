#include "model/clock_time.h"

#include <cstdio>

namespace ovra {

std::optional<ClockTime> ClockTime::fromMinutes(std::int64_t minutes) {
  if (minutes < 0 || minutes > kEndOfDay) return std::nullopt;
  return ClockTime(minutes);
}

ClockTime ClockTime::clamped(std::int64_t hour, std::int64_t minute) {
  // Computed in 128 bits: no pair of 64-bit arguments can overflow it.
  __int128 total = static_cast<__int128>(hour) * 60 + minute;
  if (total < 0) return ClockTime(0);
  if (total > kEndOfDay) return ClockTime(kEndOfDay);
  return ClockTime(static_cast<std::int64_t>(total));
}

std::optional<ClockTime> ClockTime::fromHourMinute(std::int64_t hour, std::int64_t minute) {
  if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59) return ClockTime(hour * 60 + minute);
  if (hour == 24 && minute == 0) return ClockTime(kEndOfDay);
  return std::nullopt;
}

std::optional<ClockTime> ClockTime::parse(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  std::int64_t hour = (text[0] - '0') * 10 + (text[1] - '0');
  std::int64_t minute = (text[3] - '0') * 10 + (text[4] - '0');
  return fromHourMinute(hour, minute);
}

std::string ClockTime::description() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(hour()),
                static_cast<long long>(minute()));
  return buffer;
}

std::optional<Date> ClockTime::date(Date date, const Calendar& calendar) const {
  // A moment the calendar cannot place (not finite, far out of range) has no
  // day, so no clock time on it.
  if (!Calendar::canPlace(date)) return std::nullopt;
  Date start = calendar.startOfDay(date);
  if (minutes_ == 0) return start;
  if (minutes_ == kEndOfDay) {
    // The start of the next day: adding a day keeps the wall-clock time, and
    // a day whose midnight a zone change skipped starts later than 00:00.
    std::optional<Date> next = calendar.addingDays(1, start);
    if (!next) return std::nullopt;
    return calendar.startOfDay(*next);
  }
  return calendar.bySettingTime(static_cast<std::int32_t>(hour()),
                                static_cast<std::int32_t>(minute()), 0, start);
}

}  // namespace ovra
