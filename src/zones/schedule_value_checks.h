// The checks of single stored or documented schedule values that the
// schedule book and the schedule document reader share: each says what is
// wrong with one JSON value in the words of a ScheduleIssue payload.
// Internal to the zones folder.
#ifndef OVRA_ZONES_SCHEDULE_VALUE_CHECKS_H_
#define OVRA_ZONES_SCHEDULE_VALUE_CHECKS_H_

#include <optional>
#include <span>
#include <string>

#include "json/json_value.h"

namespace ovra::schedule_checks {

// The text an issue carries for the value: a text as it is, anything else as
// its compact JSON.
std::string shown(const JSONValue& value);

// The elements of an array, or the value itself as a list of one.
std::span<const JSONValue> elements(const JSONValue& value);

// Absent when the value is a valid day key, else the badDay payload.
std::optional<std::string> dayProblem(const JSONValue& value);
// Absent when the value is a weekday name "mon" ... "sun", else the
// badWeekday payload.
std::optional<std::string> weekdayProblem(const JSONValue& value);

// A whole number from 1 to 52.
std::optional<std::int64_t> weekCount(const JSONValue& value);

// The value as a colour: a text that is a palette name or "#RRGGBB".
std::optional<std::string> color(const JSONValue* value);

}  // namespace ovra::schedule_checks

#endif  // OVRA_ZONES_SCHEDULE_VALUE_CHECKS_H_
