/*
 * Converts between moments and day keys. Writing takes the calendar's fields for a moment and
 * formats them. Reading splits the text at dashes, keeps the numeric pieces and hands exactly
 * three to the calendar. readableString() joins both directions, so a key is given only after
 * date() has led back to the same day. isValid() goes through the ISO 8601 parser instead and is
 * stricter than date().
 */
#include "zones/day_key.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/iso8601.h"

namespace ovra {

namespace {

// A decimal integer: an optional "+" and ASCII digits, nothing else, within
// the 64-bit range. (The text was split at "-", so no piece carries a sign.)
std::optional<std::int64_t> decimal(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined. With value
    // 922337203685477580, a digit 7 gives exactly the maximum and passes, while 8 lowers the bound
    // to 922337203685477579 and is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::int64_t> integerPieces(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('-', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(begin, end - begin);
    if (!piece.empty()) {
      if (std::optional<std::int64_t> n = decimal(piece)) out.push_back(*n);
    }
    // When no dash is left, end is text.size(), so this passes the size and ends the loop. After a
    // trailing dash it equals the size, which substr() still accepts, and the empty piece is
    // dropped.
    begin = end + 1;
  }
  return out;
}

bool fitsField(std::int64_t n) {
  return n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::string DayKey::string(Date date, const Calendar& calendar) {
  if (!Calendar::canPlace(date)) return "0000-00-00";
  DateFields f = calendar.fields(date);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", f.year, f.month, f.day);
  return buffer;
}

std::optional<std::string> DayKey::readableString(Date date, const Calendar& calendar) {
  if (!Calendar::canPlace(date)) return std::nullopt;
  std::string key = string(date, calendar);
  const std::optional<Date> read = DayKey::date(key, calendar);
  // Compares starts of day because `date` may be any moment of its day. Year -5 is written "-005",
  // whose dash is dropped on reading, so it comes back as year 5 and is refused here.
  if (!read || calendar.startOfDay(*read) != calendar.startOfDay(date)) return std::nullopt;
  return key;
}

std::optional<Date> DayKey::date(std::string_view text, const Calendar& calendar) {
  std::vector<std::int64_t> n = integerPieces(text);
  if (n.size() != 3) return std::nullopt;
  // Must come before the casts: 4294969321 would otherwise narrow to 2025 and name a wrong day.
  if (!fitsField(n[0]) || !fitsField(n[1]) || !fitsField(n[2])) return std::nullopt;
  // Midnight itself may be skipped by a zone change; the calendar then gives
  // the day's first existing moment.
  return calendar.date(static_cast<std::int32_t>(n[0]), static_cast<std::int32_t>(n[1]),
                       static_cast<std::int32_t>(n[2]));
}

bool DayKey::isValid(std::string_view text) {
  static const Calendar utc(TimeZone::utc());
  return iso8601::parseDay(text, utc).has_value();
}

}  // namespace ovra
