// Fixed-format date texts: the internet date-time profile of ISO 8601 (RFC
// 3339) and "yyyy-MM-dd" days, read and written without any locale.
//
// Internet date-time: "yyyy-MM-ddTHH:mm:ss" then a zone designator, "Z" or a
// signed offset "+hh:mm" / "+hhmm" (a colon is optional when reading). With
// fractional seconds a point and one or more digits follow the seconds; the
// fraction is kept to the millisecond (further digits are cut off). Fields are
// checked strictly in the Gregorian calendar (no 2024-02-30, no hour 24, no
// second 60). Only ASCII digits count; nothing may come before or after.
//
// Written date-times are in UTC with "Z", whole seconds unless fractional
// seconds are asked for (then exactly three digits), e.g. 2024-05-01T07:30:00Z.
#ifndef OVRA_PLATFORM_ISO8601_H_
#define OVRA_PLATFORM_ISO8601_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra::iso8601 {

// Reads an internet date-time. Without `fractionalSeconds` a text with a
// fraction is refused; with it a text without a fraction is refused (callers
// try both in turn, as parseMoment does).
std::optional<Date> parseDateTime(std::string_view text, bool fractionalSeconds = false);

// Tries parseDateTime without, then with fractional seconds.
std::optional<Date> parseMoment(std::string_view text);

// Writes `date` in UTC as an internet date-time ending in "Z"; seconds are
// cut to whole seconds (towards the past) unless `fractionalSeconds`.
std::string formatDateTime(Date date, bool fractionalSeconds = false);

// Reads a "yyyy-MM-dd" day (four, two and two ASCII digits joined by "-",
// nothing before or after, a valid Gregorian date) as the first moment of that
// day in `calendar`. Absent otherwise.
std::optional<Date> parseDay(std::string_view text, const Calendar& calendar);

// The "yyyy-MM-dd" text of the day that holds `date` in `calendar` (the year
// at least four digits, zero-padded).
std::string formatDay(Date date, const Calendar& calendar);

}  // namespace ovra::iso8601

#endif  // OVRA_PLATFORM_ISO8601_H_
