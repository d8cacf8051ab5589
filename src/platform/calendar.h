// Calendar: the (proleptic) Gregorian calendar in one explicitly given time zone, on ICU.
//
// A value: it holds the zone, the first day of the week (1 = Sunday ... 7 =
// Saturday) and the minimum number of days of the first week of a year. Every
// question about days, weeks, months and wall-clock times goes through it;
// nothing here consults the process's environment (see TimeZone::current()).
//
// Weekday numbers are 1 = Sunday, 2 = Monday, ..., 7 = Saturday. Months are
// 1-based. Operations that cannot produce a moment (fields out of range, a
// moment beyond the calendar's range of about ±3 million years, a non-finite
// moment) give absent; fields() of such a moment gives default fields. None
// of them throws.
// Copies are independent and may be used on different threads.
#ifndef OVRA_PLATFORM_CALENDAR_H_
#define OVRA_PLATFORM_CALENDAR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/date.h"
#include "platform/time_zone.h"

namespace ovra {

// The wall-clock fields of a moment in a calendar.
struct DateFields {
  std::int32_t year = 0;         // extended year: 1 BC is 0, 2 BC is -1
  std::int32_t month = 1;        // 1 ... 12
  std::int32_t day = 1;          // 1 ... 31
  std::int32_t hour = 0;         // 0 ... 23
  std::int32_t minute = 0;       // 0 ... 59
  std::int32_t second = 0;       // 0 ... 59
  std::int32_t millisecond = 0;  // 0 ... 999
  std::int32_t weekday = 1;      // 1 = Sunday ... 7 = Saturday
  friend bool operator==(const DateFields&, const DateFields&) = default;
};

// A half-open span of time [start, start + duration).
struct DateInterval {
  Date start = 0;
  double duration = 0;
  Date end() const { return start + duration; }
  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

class Calendar {
 public:
  // The Gregorian calendar in `zone`; weeks start on `firstWeekday`
  // (clamped into 1...7) and the first week of a year has at least
  // `minimumDaysInFirstWeek` days (clamped into 1...7).
  explicit Calendar(TimeZone zone, int firstWeekday = 1, int minimumDaysInFirstWeek = 1);

  // The first weekday of a locale's calendar ("en_US" 1, "de_DE" 2); 1 for a
  // locale ICU does not know.
  static int firstWeekday(std::string_view localeIdentifier);

  // The calendar of this process: TimeZone::current() with the first weekday
  // of ICU's default locale.
  static Calendar current();

  const TimeZone& timeZone() const { return zone_; }
  int firstWeekday() const { return firstWeekday_; }
  int minimumDaysInFirstWeek() const { return minimumDays_; }

  // The wall-clock fields of `date` in this calendar's zone.
  DateFields fields(Date date) const;
  // The weekday number of `date` (1 = Sunday).
  int weekday(Date date) const;

  // Strict: the moment of the wall-clock time year-month-day hour:minute:second
  // when every field is in range for that date (2024-02-30, hour 24 and
  // second 60 are not), else absent. A wall-clock time skipped by a zone
  // change gives the next existing moment, one that occurs twice the first.
  std::optional<Date> date(std::int32_t year, std::int32_t month, std::int32_t day,
                           std::int32_t hour = 0, std::int32_t minute = 0,
                           std::int32_t second = 0) const;
  // True when year-month-day is a date of this calendar.
  bool isValidDate(std::int32_t year, std::int32_t month, std::int32_t day) const;

  // The first moment of the day that holds `date`.
  Date startOfDay(Date date) const;

  // Calendar addition without wrapping: the same wall-clock time `days` days
  // (or `months` months, the day clamped to the month's length) later or
  // earlier; absent when the result leaves the calendar's range.
  std::optional<Date> addingDays(std::int64_t days, Date date) const;
  std::optional<Date> addingMonths(std::int64_t months, Date date) const;

  // The moment at hour:minute:second on the day of `date`, searching forward
  // from the start of that day: a skipped wall-clock time gives the next
  // existing one, a repeated one its first occurrence. Absent when the fields
  // are out of range or no such moment exists that day.
  std::optional<Date> bySettingTime(std::int32_t hour, std::int32_t minute, std::int32_t second,
                                    Date date) const;

  // The week (by firstWeekday) and the month that hold `date`; absent when the
  // calendar cannot compute them.
  std::optional<DateInterval> weekInterval(Date date) const;
  std::optional<DateInterval> monthInterval(Date date) const;
  std::optional<DateInterval> dayInterval(Date date) const;

  // The number of whole calendar days from `from` to `to` (negative when `to`
  // lies before `from`): how many days can be added to `from` without passing
  // `to`. Absent when the calendar cannot count them.
  std::optional<std::int64_t> daysBetween(Date from, Date to) const;

  // ---- Day keys and clock arithmetic of the zones ----
  // True when `date` is a moment this calendar can place (finite and within
  // its range); every other moment gives absent or default fields above.
  static bool canPlace(Date date);

  friend bool operator==(const Calendar& a, const Calendar& b) {
    return a.zone_ == b.zone_ && a.firstWeekday_ == b.firstWeekday_ &&
           a.minimumDays_ == b.minimumDays_;
  }

 private:
  TimeZone zone_;
  int firstWeekday_;
  int minimumDays_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_CALENDAR_H_
