// ClockTime: a time of day as whole minutes since midnight, 0 ... 1440, where
// 1440 is the end of the day (24:00). Equal, hashed and ordered by minutes.
//
// The text form is "HH:MM" ("%02d:%02d"): 1440 prints as 24:00, 5 as 00:05.
// Reading accepts exactly two ASCII digits, ":" and two ASCII digits, from
// 00:00 to 23:59 and 24:00; nothing before or after.
//
// It sits with the domain model because both the record schema's "time"
// values and the schedules and windows of the zones read clock times.
#ifndef OVRA_MODEL_CLOCK_TIME_H_
#define OVRA_MODEL_CLOCK_TIME_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

class ClockTime {
 public:
  static constexpr std::int64_t kEndOfDay = 1440;

  // A clock time when 0 <= minutes <= 1440, else absent.
  static std::optional<ClockTime> fromMinutes(std::int64_t minutes);
  // hour * 60 + minute clamped into 0 ... 1440 (without overflow for any
  // arguments: results beyond the 64-bit range clamp too).
  static ClockTime clamped(std::int64_t hour, std::int64_t minute);
  // 0 <= hour <= 23 with 0 <= minute <= 59, or 24:00 (1440); else absent.
  static std::optional<ClockTime> fromHourMinute(std::int64_t hour, std::int64_t minute);
  // Reads a clock-time text; absent unless it has the form above.
  static std::optional<ClockTime> parse(std::string_view text);

  std::int64_t minutes() const { return minutes_; }
  std::int64_t hour() const { return minutes_ / 60; }
  std::int64_t minute() const { return minutes_ % 60; }
  std::string description() const;

  // The moment of this clock time on the day of `date` in `calendar`: 0 is
  // the start of that day, 1440 the start of the next; any other time is
  // searched forward from the start of the day (a skipped wall-clock time
  // gives the next existing one, a repeated one its first). Absent when the
  // calendar cannot produce it.
  std::optional<Date> date(Date date, const Calendar& calendar) const;

  friend bool operator==(ClockTime, ClockTime) = default;
  friend std::strong_ordering operator<=>(ClockTime, ClockTime) = default;

 private:
  explicit ClockTime(std::int64_t minutes) : minutes_(minutes) {}
  std::int64_t minutes_;
};

}  // namespace ovra

template <>
struct std::hash<ovra::ClockTime> {
  std::size_t operator()(ovra::ClockTime t) const noexcept {
    return std::hash<std::int64_t>()(t.minutes());
  }
};

#endif  // OVRA_MODEL_CLOCK_TIME_H_
