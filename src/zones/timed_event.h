// The busy span of a timed event: shared by the busy index and the event
// spans of the zone budgets, which must agree on what an event occupies.
//
// An event counts only when its "startAt" is a text containing "T" that
// reads as a moment (with or without fractional seconds); a whole-day event
// ("2024-05-02") is never busy. It ends at "endAt" read as a moment or a bare
// day (at the start of that day in `zone`) when that is later than its
// start, else one hour after its start. Pure; never fails.
#ifndef OVRA_ZONES_TIMED_EVENT_H_
#define OVRA_ZONES_TIMED_EVENT_H_

#include <optional>

#include "graph/node.h"
#include "platform/calendar.h"

namespace ovra {

class TimeZone;

std::optional<DateInterval> timedEventSpan(const Node& event, const TimeZone& zone);

}  // namespace ovra

#endif  // OVRA_ZONES_TIMED_EVENT_H_
