/*
 * Judges single JSON values and keeps no state. The two functions that look for a problem return
 * absent for a good value and the offending text for a bad one, whereas weekCount() and color()
 * return the accepted value and absent for a bad one, so a caller must not test both kinds alike.
 */
#include "zones/schedule_value_checks.h"

#include <cmath>

#include "model/tint.h"
#include "zones/day_key.h"
#include "zones/weekday.h"

namespace ovra::schedule_checks {

std::string shown(const JSONValue& value) {
  if (const std::string* text = value.string()) return *text;
  return value.serialized(false);
}

std::span<const JSONValue> elements(const JSONValue& value) {
  if (const JSONValue::Array* array = value.array()) return *array;
  // The span points at the caller's own value, which must outlive it.
  return std::span<const JSONValue>(&value, 1);
}

std::optional<std::string> dayProblem(const JSONValue& value) {
  if (value.string() != nullptr && DayKey::isValid(*value.string())) return std::nullopt;
  return shown(value);
}

std::optional<std::string> weekdayProblem(const JSONValue& value) {
  if (value.string() != nullptr && Weekday::fromRawValue(*value.string())) return std::nullopt;
  return shown(value);
}

std::optional<std::int64_t> weekCount(const JSONValue& value) {
  std::optional<double> number = value.number();
  // The negated range also turns away NaN, and checking it first keeps the cast below in range.
  // 2.0 passes as 2, while 2.5 fails the rounding test.
  if (!number || !(*number >= 1 && *number <= 52) || *number != std::round(*number)) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<std::string> color(const JSONValue* value) {
  if (value == nullptr || value->string() == nullptr || !Tint::isValid(*value->string())) {
    return std::nullopt;
  }
  return *value->string();
}

}  // namespace ovra::schedule_checks
