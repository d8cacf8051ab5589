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
// Only addZone and addWindow throw (ScheduleIssues, and then return nothing);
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
#include "zones/clock_time.h"
#include "zones/recurrence.h"

namespace ovra {

class OvraGraph;

// The nodes a window's budget may name, in the order a budget title is
// looked up in: live projects, then spaces, then boards.
std::vector<Node> budgetCandidates(const OvraGraph& graph);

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

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_EDITS_H_
