/*
 * Converts between dates and their stored texts by way of iso8601; the zone matters only for day
 * texts, through a Calendar made for each call.
 */
#include "model/task_date.h"

#include "platform/calendar.h"
#include "platform/iso8601.h"

namespace ovra {

std::optional<Date> TaskDate::day(std::string_view text, const TimeZone& zone) {
  return iso8601::parseDay(text, Calendar(zone));
}

std::string TaskDate::dayString(Date date, const TimeZone& zone) {
  return iso8601::formatDay(date, Calendar(zone));
}

std::optional<Date> TaskDate::date(const JSONValue* value, const TimeZone& zone) {
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->string();
  if (text == nullptr) return std::nullopt;
  if (std::optional<Date> moment = iso8601::parseMoment(*text)) return moment;
  return day(*text, zone);
}

std::optional<Date> TaskDate::moment(std::string_view text) { return iso8601::parseMoment(text); }

std::string TaskDate::momentString(Date date) { return iso8601::formatDateTime(date); }

JSONValue TaskDate::value(Date date, const RecordSchema::Kind& kind, const TimeZone& zone) {
  // The zone decides which day is stored: the moment 2024-05-01T23:30:00Z becomes 2024-05-02 in a
  // zone two hours ahead of UTC, while the moment text ignores the zone.
  if (kind.tag() == RecordSchema::Kind::Tag::date) return JSONValue(dayString(date, zone));
  return JSONValue(momentString(date));
}

}  // namespace ovra
