/*
 * Turns an event's stored start and end texts into the interval it occupies, or into nothing when
 * the start gives no time of day or cannot be read.
 */
#include "zones/timed_event.h"

#include <string>

#include "model/task_date.h"
#include "platform/time_zone.h"
#include "zones/calendar_item.h"

namespace ovra {

std::optional<DateInterval> timedEventSpan(const Node& event, const TimeZone& zone) {
  constexpr double kDefaultLength = 3600;
  const std::optional<std::string> text = event.string(EventField::startAt);
  if (!text || text->find('T') == std::string::npos) return std::nullopt;
  const std::optional<Date> start = TaskDate::moment(*text);
  if (!start) return std::nullopt;
  const std::optional<Date> end = TaskDate::date(event.values.get(EventField::endAt), zone);
  // An end equal to or before the start is treated like a missing one: 10:00 with an end of 09:00
  // gives 10:00 to 11:00.
  const double length = end && *end > *start ? *end - *start : kDefaultLength;
  return DateInterval{*start, length};
}

}  // namespace ovra
