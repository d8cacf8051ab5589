/*
 * Converts recurrence rules between untyped node values and their typed form, and tests days
 * against them. Each reading helper falls back to an unset condition, or to 1 for the week count,
 * when the stored value has the wrong type, so a rule comes out of whatever the node holds.
 * Matching rejects on the day key's text first and turns to the calendar only for weekday and
 * week-cycle conditions.
 */
#include "zones/recurrence.h"

#include <cmath>
#include <limits>

#include "json/hashing.h"
#include "zones/day_key.h"
#include "zones/schedule_field.h"

namespace ovra {

namespace {

std::optional<std::string> dayValue(const JSONObject& values, std::string_view key) {
  const JSONValue* value = values.get(key);
  // Invalid keys must not get through, because matches() compares keys as plain text and that
  // order follows the dates only for valid ones.
  if (value == nullptr || value->string() == nullptr || !DayKey::isValid(*value->string())) {
    return std::nullopt;
  }
  return *value->string();
}

std::set<Weekday> weekdaysValue(const JSONObject& values) {
  std::set<Weekday> out;
  const JSONValue* value = values.get(ScheduleField::weekdays);
  if (value == nullptr || value->array() == nullptr) return out;
  for (const JSONValue& element : *value->array()) {
    // Unreadable elements are skipped one by one. If none remains the set is empty, which
    // matches() takes as no weekday condition.
    if (element.string() == nullptr) continue;
    if (std::optional<Weekday> day = Weekday::fromRawValue(*element.string())) out.insert(*day);
  }
  return out;
}

// Truncates toward zero, so 2.9 reads as 2, while 1.9, 0 and -3 read as 1. Both range tests come
// before the cast, since converting a double outside the 64-bit range is undefined.
std::int64_t everyWeeksValue(const JSONObject& values) {
  const JSONValue* value = values.get(ScheduleField::everyWeeks);
  std::optional<double> number = value != nullptr ? value->number() : std::nullopt;
  // NaN is sorted out first because it would fail both range comparisons below and reach the cast.
  if (!number || std::isnan(*number)) return 1;
  double whole = std::trunc(*number);
  // 2^63 is the first double beyond the signed 64-bit range.
  if (whole >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (whole < 2) return 1;
  return static_cast<std::int64_t>(whole);
}

Recurrence::DayKeys exceptValue(const JSONObject& values) {
  Recurrence::DayKeys out;
  const JSONValue* value = values.get(ScheduleField::except);
  if (value == nullptr || value->array() == nullptr) return out;
  for (const JSONValue& element : *value->array()) {
    if (element.string() != nullptr && DayKey::isValid(*element.string())) {
      out.insert(*element.string());
    }
  }
  return out;
}

JSONValue optionalText(const std::optional<std::string>& text) {
  return text ? JSONValue(*text) : JSONValue::null();
}

// Whether the day's week lies a multiple of `every` weeks from the week of
// the reference day, counted in whole calendar days between week starts.
bool inCycle(std::string_view reference, Date day, std::int64_t every, const Calendar& calendar) {
  std::optional<Date> referenceDay = DayKey::date(reference, calendar);
  if (!referenceDay) return false;
  std::optional<DateInterval> referenceWeek = calendar.weekInterval(*referenceDay);
  std::optional<DateInterval> week = calendar.weekInterval(day);
  if (!referenceWeek || !week) return false;
  std::int64_t days = calendar.daysBetween(referenceWeek->start, week->start).value_or(0);
  // Week starts 14 days apart give 2 weeks, in the cycle for every = 2; 7 days give 1, which is
  // not. Days before the reference work too: -14 gives -2, and -2 % 2 is 0. The modulo needs a
  // nonzero `every`, which matches() ensures.
  auto weeks = static_cast<std::int64_t>(std::floor(static_cast<double>(days) / 7.0));
  return weeks % every == 0;
}

}  // namespace

Recurrence Recurrence::fromValues(const JSONObject& values) {
  Recurrence rule;
  rule.from = dayValue(values, ScheduleField::from);
  rule.until = dayValue(values, ScheduleField::until);
  rule.weekdays = weekdaysValue(values);
  rule.everyWeeks = everyWeeksValue(values);
  rule.anchor = dayValue(values, ScheduleField::anchor);
  rule.except = exceptValue(values);
  return rule;
}

std::vector<std::pair<std::string, JSONValue>> Recurrence::values() const {
  JSONValue days = JSONValue::null();
  if (!weekdays.empty()) {
    JSONValue::Array names;
    for (Weekday day : weekdays) names.emplace_back(day.rawValue());
    days = JSONValue(std::move(names));
  }
  JSONValue excepted = JSONValue::null();
  if (!except.empty()) excepted = JSONValue(JSONValue::Array(except.begin(), except.end()));
  return {
      {std::string(ScheduleField::from), optionalText(from)},
      {std::string(ScheduleField::until), optionalText(until)},
      {std::string(ScheduleField::weekdays), std::move(days)},
      {std::string(ScheduleField::everyWeeks), everyWeeks >= 2 ? JSONValue(everyWeeks) : JSONValue::null()},
      {std::string(ScheduleField::anchor), optionalText(anchor)},
      {std::string(ScheduleField::except), std::move(excepted)},
  };
}

bool Recurrence::matches(std::string_view key, Date day, const Calendar& calendar) const {
  if (from && key < std::string_view(*from)) return false;
  if (until && std::string_view(*until) < key) return false;
  if (except.contains(key)) return false;
  if (!weekdays.empty()) {
    // The moment is checked before the calendar is asked for its weekday. A rule with neither
    // weekdays nor a cycle is decided by the key alone.
    if (!Calendar::canPlace(day)) return false;
    std::optional<Weekday> weekday = Weekday::fromCalendarWeekday(calendar.weekday(day));
    if (!weekday || !weekdays.contains(*weekday)) return false;
  }
  // Values of 0 or below, possible in a rule filled in directly, also count as weekly and so never
  // reach the modulo in inCycle.
  if (everyWeeks < 2) return true;
  const std::optional<std::string>& reference = anchor ? anchor : from;
  if (!reference) return false;
  return inCycle(*reference, day, everyWeeks, calendar);
}

bool Recurrence::matches(Date day, const Calendar& calendar) const {
  return matches(DayKey::string(day, calendar), day, calendar);
}

// Both sets iterate in sorted order, so equal rules fold the same sequence whatever the order of
// insertion.
std::size_t Recurrence::hash() const {
  std::size_t seed = hashing::ofOptionalText(from);
  hashing::combine(seed, hashing::ofOptionalText(until));
  for (Weekday day : weekdays) hashing::combine(seed, static_cast<std::size_t>(day.index()));
  hashing::combine(seed, std::hash<std::int64_t>()(everyWeeks));
  hashing::combine(seed, hashing::ofOptionalText(anchor));
  for (const std::string& key : except) hashing::combine(seed, hashing::ofText(key));
  return seed;
}

}  // namespace ovra
