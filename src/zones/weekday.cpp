/*
 * Converts weekdays from and to their stored names and from calendar numbers. The name table and
 * the list of days both follow the order of the enum, because a day's index serves as its position
 * in the table.
 */
#include "zones/weekday.h"

namespace ovra {

namespace {

constexpr std::array<std::string_view, 7> kNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

}  // namespace

std::optional<Weekday> Weekday::fromRawValue(std::string_view text) {
  for (Weekday day : allCases()) {
    if (kNames[static_cast<std::size_t>(day.index())] == text) return day;
  }
  return std::nullopt;
}

std::optional<Weekday> Weekday::fromCalendarWeekday(int number) {
  // Sunday is handled apart because subtracting 2 would give -1. For the rest, 2 becomes 0, mon,
  // and 7 becomes 5, sat.
  if (number == 1) return Weekday(sun);
  if (number >= 2 && number <= 7) return Weekday(static_cast<Case>(number - 2));
  return std::nullopt;
}

const std::array<Weekday, 7>& Weekday::allCases() {
  static const std::array<Weekday, 7> all = {mon, tue, wed, thu, fri, sat, sun};
  return all;
}

const std::set<Weekday>& Weekday::workdays() {
  static const std::set<Weekday> days = {mon, tue, wed, thu, fri};
  return days;
}

std::string_view Weekday::rawValue() const { return kNames[static_cast<std::size_t>(index())]; }

}  // namespace ovra
