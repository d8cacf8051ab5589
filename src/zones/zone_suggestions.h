// Free time and slot suggestions for window instances, and the busy
// intervals behind them.
//
// Busy time comes from the busy index of the graph for the caller's calendar
// (timed events, same-day plans, pinned facts; see BusyIndex). Suggestions
// place the open instances one after another in the time busy intervals
// leave free inside their occurrences: by occurrence start, longer instances
// first, then by id; each placed slot becomes busy for the instances after
// it. A pinned instance keeps its pinned stretch as its slot (already busy in
// the index); an instance whose occurrence is over, that has no length, or
// for which no gap is long enough gets no slot. The instances come from
// zoneInstances, whose walks are capped (an infinite or absurdly far end
// gives the suggestions of the first hundred years), and placing them costs
// about n log n for n instances. Reads the graph; never fails.
#ifndef OVRA_ZONES_ZONE_SUGGESTIONS_H_
#define OVRA_ZONES_ZONE_SUGGESTIONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "zones/schedule_book.h"
#include "zones/zone_instance.h"
#include "zones/zone_occurrence.h"

namespace ovra {

class OvraGraph;

struct ZoneSuggestion {
  ZoneInstance instance;             // an open instance
  std::optional<DateInterval> slot;  // the proposed time, absent when nothing fits

  bool fits() const { return slot.has_value(); }
  std::string id() const { return instance.id(); }
  std::size_t hash() const;
  friend bool operator==(const ZoneSuggestion&, const ZoneSuggestion&) = default;
};

// The busy stretches overlapping the interval (whole, not cut), leaving out
// the time of the task `excluding` when given.
std::vector<DateInterval> busyIntervals(const OvraGraph& graph, const DateInterval& in,
                                        const std::optional<GraphID>& excluding, const Calendar& calendar);

// Seconds of the occurrence not covered by busy time, from `now` on when
// given (0 once the occurrence is over).
double freeTime(const OvraGraph& graph, const ZoneOccurrence& occurrence, const std::optional<Date>& now,
                const Calendar& calendar);

// One suggestion per open instance in the interval, in placing order.
std::vector<ZoneSuggestion> zoneSuggestions(const OvraGraph& graph, const DateInterval& in, Date now,
                                            const std::optional<ScheduleBook>& book, const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_SUGGESTIONS_H_
