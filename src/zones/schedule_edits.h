// Schedule and window edits: the planners with which schedules and their
// time windows are changed after they exist. Each reads the graph and returns
// the changes for the caller to perform as one batch; nothing here writes.
//
// updateZone and updateSchedule take the whole editable state of the node and
// emit one patch of the keys that differ (a key to clear is patched to null,
// which removes it; a key already absent is left alone), followed by the edge
// changes that make the node's "budget" (or "replaces") edges reach exactly
// the wanted targets, removals first, each wanted target once. A target that
// is not a live node, or that no relation of the key reaches, is passed over.
//
// Only addZone and addWindow throw (ScheduleIssues, and then plan nothing);
// every other planner gives fewer changes or none for a missing node, a node
// of the wrong role or a missing relation.
#ifndef OVRA_ZONES_SCHEDULE_EDITS_H_
#define OVRA_ZONES_SCHEDULE_EDITS_H_

#include <optional>
#include <string>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/node.h"
#include "model/clock_time.h"
#include "zones/recurrence.h"
#include "zones/schedule_planning.h"
#include "zones/schedule_spec.h"

namespace ovra {

class OvraGraph;

// Plans a window in the schedule: its node (a fresh id, the values of the
// spec), the containment edge, and one "budget" edge per title, each naming
// the first budget candidate with that title (budgetCandidates). Throws
// ScheduleIssues: one issue (node = the schedule, field "zones",
// unknownTarget "zones") when `schedule` is not a live schedule whose type
// holds the first window type; else one unknownTarget issue (field "budget")
// per title that names nothing or no budget relation reaches, all examined.
PlannedNode addZone(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& schedule);

// Changes a window (a live node of a "zone" type): title, colour (none
// clears it), start and end, its own rule (none clears every rule key), and
// its budget targets.
std::vector<GraphChange> updateZone(const OvraGraph& graph, const GraphID& zone, const std::string& title,
                                    const std::optional<std::string>& color, ClockTime start,
                                    ClockTime end, const std::optional<Recurrence>& recurrence,
                                    const std::vector<GraphID>& budget);

// Changes a schedule (a live node of a "schedule" type): title, colour, rule
// and the schedules it replaces. Its other values ("notes", "_myWindows")
// stay.
std::vector<GraphChange> updateSchedule(const OvraGraph& graph, const GraphID& schedule,
                                        const std::string& title, const std::optional<std::string>& color,
                                        const Recurrence& recurrence, const std::vector<GraphID>& replaces);

// Moves a schedule into another space: its containment edges from spaces
// are removed and one from `space` is created. Nothing when either node is
// missing, no containment relation leads from the space's type to the
// schedule's, or the schedule already lies in that space. Containment from
// parents that are not spaces stays.
std::vector<GraphChange> moveSchedule(const OvraGraph& graph, const GraphID& schedule, const GraphID& space);

// Removes a schedule with its windows, or one window: first the unbinding
// of every task bound to a removed window (each task once, however many zone
// edges it has), then the removal of the node and what it alone contains.
std::vector<GraphChange> removeScheduleNode(const OvraGraph& graph, const GraphID& node);

// The scope's own windows schedule: the first schedule it contains whose
// "_myWindows" is the JSON value true (not 1, not "true").
std::optional<GraphID> windowsSchedule(const OvraGraph& graph, const GraphID& scope);

// Plans a window in the scope's own windows schedule, creating that schedule
// first when the scope has none (titled `title`, every day, marked
// "_myWindows"): the schedule's changes, then the window's (see addZone),
// planned against a private trial copy of the graph. Throws ScheduleIssues:
// those of planning the schedule (a scope that is not a space gives
// unknownTarget "schedules") or the window, or one badField issue (no node,
// `title`, no field) when the new schedule does not perform on the copy.
PlannedNode addWindow(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& scope, const std::string& title);

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_EDITS_H_
