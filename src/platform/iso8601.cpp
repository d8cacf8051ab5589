/*
 * Reads and writes fixed-format date texts by hand. Parsing moves one position through the text
 * from left to right and succeeds only if it stops exactly at the end. The helpers check shape
 * alone; the calendar then turns the fields into a moment or refuses them. Date-times go through
 * one shared UTC calendar, days through the caller's.
 */
#include "platform/iso8601.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ovra::iso8601 {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` ASCII digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, int n, std::int32_t& out) {
  if (pos + static_cast<std::size_t>(n) > text.size()) return false;
  std::int32_t value = 0;
  for (int i = 0; i < n; ++i) {
    char c = text[pos + static_cast<std::size_t>(i)];
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  // Position and output change only once all digits have matched, so a failed read leaves both as
  // they were.
  pos += static_cast<std::size_t>(n);
  out = value;
  return true;
}

// Leaves pos alone on a mismatch, which lets a caller probe for an optional character and go on.
bool literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

const Calendar& utcCalendar() {
  static const Calendar calendar(TimeZone::utc());
  return calendar;
}

}  // namespace

std::optional<Date> parseDateTime(std::string_view text, bool fractionalSeconds) {
  std::size_t pos = 0;
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
      !literal(text, pos, '-') || !digits(text, pos, 2, day) || !literal(text, pos, 'T') ||
      !digits(text, pos, 2, hour) || !literal(text, pos, ':') || !digits(text, pos, 2, minute) ||
      !literal(text, pos, ':') || !digits(text, pos, 2, second)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (fractionalSeconds) {
    if (!literal(text, pos, '.')) return std::nullopt;
    std::size_t start = pos;
    std::int32_t millis = 0;
    // Digits past the third are consumed but not counted in, and missing ones are made up with
    // zeros: ".5" gives 5, then 500, so 0.5 s; ".1239" gives 123, so 0.123 s.
    while (pos < text.size() && isDigit(text[pos])) {
      if (pos - start < 3) millis = millis * 10 + (text[pos] - '0');
      ++pos;
    }
    std::size_t count = pos - start;
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 3; ++i) millis *= 10;
    fraction = millis / 1000.0;
  }
  std::int32_t offset = 0;
  if (literal(text, pos, 'Z')) {
    offset = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    std::int32_t oh = 0, om = 0;
    if (!digits(text, pos, 2, oh)) return std::nullopt;
    literal(text, pos, ':');  // the colon is optional when reading
    if (!digits(text, pos, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // Four digits can still spell year 0000, which is refused here along with trailing text.
  if (pos != text.size() || year < 1) return std::nullopt;
  std::optional<Date> wall = utcCalendar().date(year, month, day, hour, minute, second);
  if (!wall) return std::nullopt;
  // The fields were read as though in UTC, so the offset is subtracted: 09:30 at +02:00 is 07:30Z.
  return *wall + fraction - offset;
}

std::optional<Date> parseMoment(std::string_view text) {
  if (std::optional<Date> date = parseDateTime(text, false)) return date;
  return parseDateTime(text, true);
}

std::string formatDateTime(Date date, bool fractionalSeconds) {
  // An infinite or NaN date has no calendar fields, so it gives an empty text.
  if (!std::isfinite(date)) return {};
  DateFields f = utcCalendar().fields(date);
  char buffer[64];
  if (fractionalSeconds) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.year, f.month,
                  f.day, f.hour, f.minute, f.second, f.millisecond);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
  }
  return buffer;
}

std::optional<Date> parseDay(std::string_view text, const Calendar& calendar) {
  std::size_t pos = 0;
  std::int32_t year = 0, month = 0, day = 0;
  if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
      !literal(text, pos, '-') || !digits(text, pos, 2, day) || pos != text.size() || year < 1) {
    return std::nullopt;
  }
  // Midnight itself may be skipped by a zone change; the day then begins at
  // its first existing moment.
  return calendar.date(year, month, day, 0, 0, 0);
}

std::string formatDay(Date date, const Calendar& calendar) {
  if (!std::isfinite(date)) return {};
  // The calendar decides which day holds the moment, so one date may give different texts in
  // different zones.
  DateFields f = calendar.fields(date);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", f.year, f.month, f.day);
  return buffer;
}

}  // namespace ovra::iso8601
