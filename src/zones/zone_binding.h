// Window bindings: a task bound to one time window, to be worked on inside it
// for some minutes, once, at every occurrence, or a number of times per week.
//
// Stored form: one edge of the zone relation (key "zone", from any type to the
// window type) from the task to the window, carrying no values, and four
// system values on the task node:
//   "_zoneMinutes"  number   length of one instance in minutes (1...1440)
//   "_zoneRepeat"   string   "once", "each" or "weekly"
//   "_zoneTimes"    number   instances per week, weekly mode only (else absent)
//   "_zoneSince"    string   when the binding began, a moment in UTC ("...Z")
// Only the task's first outgoing zone edge counts. The planners here never
// leave a second one: binding and unbinding act on every zone edge of the
// task, so even a journal written elsewhere with two edges is mended by the
// next edit. Day facts ("_zone@<day>") are left alone by both.
//
// The planners only read the graph and return changes for the caller to
// perform as one batch. bindZone throws ZoneError and plans nothing when a
// check fails; every other function here never fails, and odd stored values
// are read with defaults rather than refused. All are pure functions of the
// graph value and may run on any thread.
#ifndef OVRA_ZONES_ZONE_BINDING_H_
#define OVRA_ZONES_ZONE_BINDING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/date.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/relation_info.h"
#include "zones/zone_error.h"

namespace ovra {

class OvraGraph;
class TimeZone;

// How often a bound task gets an instance: one at a time (carried over while
// missed), one at every occurrence, or a number per calendar week.
enum class ZoneRepeat { once, each, weekly };

namespace zone_repeat {
inline constexpr std::array<ZoneRepeat, 3> allCases = {ZoneRepeat::once, ZoneRepeat::each,
                                                       ZoneRepeat::weekly};
// "once", "each" or "weekly".
std::string_view rawValue(ZoneRepeat mode);
// Exactly one of the three texts, else absent.
std::optional<ZoneRepeat> fromRawValue(std::string_view text);
}  // namespace zone_repeat

// A binding as read from the graph.
struct ZoneBinding {
  GraphID zone;                 // the window
  double duration = 0;          // length of one instance, seconds
  ZoneRepeat repeatMode = ZoneRepeat::once;
  std::int64_t timesPerWeek = 1;
  std::optional<Date> since;    // always present when read from the graph

  std::size_t hash() const;
  friend bool operator==(const ZoneBinding&, const ZoneBinding&) = default;
};

// The relation of bindings: the first relation in catalog order with the key
// "zone" whose source is any type; absent in a graph whose markup lacks it.
std::optional<RelationInfo> zoneRelation(const OvraGraph& graph);

// Plans binding the task to the window. Checks, the first failure thrown:
// the task is a live node of a task type (noTask); the window a live node of a
// zone type (noZone); the zone relation exists (noRelation); minutes in
// 1...1440 (badDuration); in weekly mode only, timesPerWeek in 1...7
// (badTimes; other modes neither check nor store the count).
// Changes, in this order: the removal of every zone edge of the task unless
// its first one already leads to the window (then only the others go); the new
// edge (fresh UUID id) unless kept; one patch of "_zoneMinutes",
// "_zoneRepeat", "_zoneTimes" (null outside weekly mode) and, when the edge is
// new, moves, or the task has no "_zoneSince", "_zoneSince" = `at` in UTC.
// Rebinding to the same window thus keeps the binding's start. When the start
// is to be written and `at` has no moment text that reads back (momentText:
// not finite, outside the years 1 ... 9999), nothing is planned.
std::vector<GraphChange> bindZone(const OvraGraph& graph, const GraphID& task, const GraphID& zone,
                                  std::int64_t minutes, ZoneRepeat repeat, std::int64_t timesPerWeek,
                                  Date at);

// Plans the removal of every zone edge of the task, then a patch setting the
// four binding keys to null; nothing when the task has no zone edge or the
// graph no zone relation. The task node is not looked up.
std::vector<GraphChange> unbindZone(const OvraGraph& graph, const GraphID& task);

// The task's binding: absent without a zone relation, a live task, or a zone
// edge. Odd values read with defaults: minutes not a number give 1800 s and
// any duration is raised to at least 60 s; a repeat other than "each" or
// "weekly" (case-sensitive) is once; times truncate toward zero, absent,
// non-numeric, non-finite or out-of-range counts and any count below 2 give 1;
// a "_zoneSince" that reads neither as a moment (with or without fraction)
// nor as a day (in `zone`, else the process's current zone) gives the zone
// edge's creation time.
std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task);
std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task,
                                       const TimeZone& zone);
// The same with the graph's zone relation already read (as zoneRelation
// gives it), for callers that read the bindings of many tasks.
std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task, const TimeZone& zone,
                                       const std::optional<RelationInfo>& relation);

// The source of every live zone edge whose node is live, in edge creation
// order: a task with two zone edges is listed twice (editors that act on the
// list take each task once).
std::vector<GraphID> zoneTasks(const OvraGraph& graph);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_BINDING_H_
