// The window instances of bound tasks over an interval at a moment `now`
// (see InstanceBuilder for the rules). Without a book, the graph's book
// without a rhythm (so without Working Hours) is built once per call. A task
// without a binding, or bound to a window the book does not hold, has no
// instances. Facts and the binding's bare-day start are read in the
// calendar's time zone. Every walk is capped (see InstanceBuilder): an
// interval with an infinite or absurdly far end gives the instances of its
// first hundred years. Pure apart from the process-wide fact cache; never
// fails.
#ifndef OVRA_ZONES_ZONE_INSTANCES_H_
#define OVRA_ZONES_ZONE_INSTANCES_H_

#include <optional>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "zones/schedule_book.h"
#include "zones/zone_instance.h"

namespace ovra {

class OvraGraph;

// One task's instances, in the order of its repeat mode.
std::vector<ZoneInstance> zoneInstances(const OvraGraph& graph, const GraphID& task, const DateInterval& in,
                                        Date now, const std::optional<ScheduleBook>& book,
                                        const Calendar& calendar);

// The instances of every window-bound task (zoneTasks order), sorted stably
// by the occurrence's start, ties by instance id. The tasks bound to one
// window share that window's days: each is expanded once per call.
std::vector<ZoneInstance> zoneInstances(const OvraGraph& graph, const DateInterval& in, Date now,
                                        const std::optional<ScheduleBook>& book, const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_INSTANCES_H_
