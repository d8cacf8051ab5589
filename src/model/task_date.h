// TaskDate: the date texts of stored values. Days are "yyyy-MM-dd" in the
// Gregorian calendar (read strictly: "2024-02-30" is no day), taken at the
// start of the day in the time zone the caller passes. Moments are ISO 8601
// internet date-times, written in UTC with "Z" and whole seconds, read with
// or without fractional seconds.
//
// Callers pass the zone explicitly; the process's zone is TimeZone::current().
#ifndef OVRA_MODEL_TASK_DATE_H_
#define OVRA_MODEL_TASK_DATE_H_

#include <optional>
#include <string>
#include <string_view>

#include "json/json_value.h"
#include "model/record_schema.h"
#include "platform/date.h"
#include "platform/time_zone.h"

namespace ovra {

struct TaskDate {
  // The start of the day a "yyyy-MM-dd" text names, in `zone`; absent for
  // any other text (surrounding spaces, one-digit fields, a time after it).
  static std::optional<Date> day(std::string_view text, const TimeZone& zone);
  // The "yyyy-MM-dd" text of the day that holds `date` in `zone`.
  static std::string dayString(Date date, const TimeZone& zone);
  // A JSON string holding a moment (with or without fractional seconds) or,
  // failing that, a day; absent for anything else.
  static std::optional<Date> date(const JSONValue* value, const TimeZone& zone);
  // A moment only: first without, then with fractional seconds.
  static std::optional<Date> moment(std::string_view text);
  // The moment in UTC, whole seconds, e.g. 2024-05-01T07:30:00Z.
  static std::string momentString(Date date);
  // The stored form of `date` under a property of `kind`: the day text for
  // date, the moment text for every other kind.
  static JSONValue value(Date date, const RecordSchema::Kind& kind, const TimeZone& zone);
};

}  // namespace ovra

#endif  // OVRA_MODEL_TASK_DATE_H_
