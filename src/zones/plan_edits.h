// Calendar plan edits: a task's plan and an event's time, read and moved.
//
// A node stores its time in a key pair: "startAt"/"endAt" when its type has
// the role "event", else "_planStart"/"_planEnd" (also when the type is
// missing). Each value is a JSON string read by the time-value rule: an
// internet date-time with or without fractional seconds, else a bare
// "yyyy-MM-dd" day taken at its start in the reading zone (an all-day event);
// anything else is no time. The two ends are read independently: either may
// be missing, and nothing orders them.
//
// The edits only plan: each returns at most one node patch (no note) for the
// caller to perform, an empty list when there is nothing to change; none
// throws. Written times are moment texts in UTC, whole seconds (the fraction
// cut off), ending in "Z". The moves (schedule, setStart, setEnd) act only on a
// live node whose type exists and has the role "task" (events have it too);
// a moment that has no moment text, or whose text would not read back (not
// finite, beyond the year 9999), is refused rather than written.
#ifndef OVRA_ZONES_PLAN_EDITS_H_
#define OVRA_ZONES_PLAN_EDITS_H_

#include <optional>
#include <vector>

#include "graph/date.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/node.h"

namespace ovra {

class Calendar;
class OvraGraph;
class TimeZone;

// The stored plan or event time of a node, each end as it reads.
struct PlanSpan {
  std::optional<Date> start;
  std::optional<Date> end;
  friend bool operator==(const PlanSpan&, const PlanSpan&) = default;
};

// The node's key pair read by the time-value rule; bare days in `zone`, else
// in the process's current zone.
PlanSpan span(const OvraGraph& graph, const Node& node);
PlanSpan span(const OvraGraph& graph, const Node& node, const TimeZone& zone);

// Moves the whole plan to start at `at`, keeping its length (end − start when
// positive, else 3600 s). Nothing when `at` is less than one second from the
// stored start.
std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date at);

// Moves the plan to the day that holds `on`, at the stored start's hour and
// minute in the calendar (10:00 without a start), second 0; a wall-clock time
// the day skips gives the next existing one, a repeated one the first. Then
// as schedule(at).
std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date on, const Calendar& calendar);

// Moves the start and keeps the end. The effective end is the stored end when
// it lies after the stored start, else the start plus 3600 s; it is written
// too when the stored end is missing or was not after the start. Nothing
// without a start, for a move under one second, or when `to` is not before
// the effective end.
std::vector<GraphChange> setStart(const OvraGraph& graph, const GraphID& id, Date to);

// Moves the end to `to`, written even when equal to the stored end. Nothing
// without a start or when `to` is not after the start.
std::vector<GraphChange> setEnd(const OvraGraph& graph, const GraphID& id, Date to);

// Clears a plan: "_planStart" and "_planEnd" set to null when the live node
// has a "_planStart" key (whatever its value, null included). No role is
// consulted; "startAt" and "endAt" are never touched.
std::vector<GraphChange> unplan(const OvraGraph& graph, const GraphID& id);

}  // namespace ovra

#endif  // OVRA_ZONES_PLAN_EDITS_H_
