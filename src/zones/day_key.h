// DayKey: the short text that names a calendar day wherever a day is stored
// ("2025-03-30"): the year as at least four digits, the month and the day as
// two, zero-padded and joined by "-" ("%04d-%02d-%02d").
//
// string() and date() follow the calendar the caller passes (its zone decides
// which day a moment falls on); isValid() is the fixed check of a stored key.
// All three are pure functions and never fail.
#ifndef OVRA_ZONES_DAY_KEY_H_
#define OVRA_ZONES_DAY_KEY_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct DayKey {
  DayKey() = delete;

  // The key of the day that holds `date` in `calendar`. A moment the
  // calendar cannot place gives "0000-00-00".
  static std::string string(Date date, const Calendar& calendar);

  // The key of the day that holds `date`, when date() reads it back as that
  // same day: what may be stored. Absent for a moment the calendar cannot
  // place (NaN, infinite, too far) and for a day whose key names another
  // (a year before 0 is written with a sign that date() does not read).
  static std::optional<std::string> readableString(Date date, const Calendar& calendar);

  // The start of the day the key names, in `calendar`. The text is split at
  // every "-", empty pieces are dropped, and each piece that reads as a
  // decimal integer (ASCII digits, an optional leading "+") counts; exactly
  // three must remain: year, month, day. So "2025--03-30" and "2025-03-30-x"
  // read, "2025-03" and "2025-03-30-1" do not. A month or day out of range
  // ("2025-02-30", "2025-13-01") names no day and gives absent: a stored key
  // never rolls over into another day.
  static std::optional<Date> date(std::string_view text, const Calendar& calendar);

  // True when the whole text is four ASCII digits, "-", two, "-", two, and
  // names a date of the Gregorian calendar from year 0001 on ("2024-02-29"
  // yes; "2023-02-29", "2024-13-01", "2024-4-01", "0000-01-01" no).
  static bool isValid(std::string_view text);
};

}  // namespace ovra

#endif  // OVRA_ZONES_DAY_KEY_H_
