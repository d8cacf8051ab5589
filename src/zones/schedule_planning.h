// Planning schedules in a workspace graph from ScheduleSpecs, and reading
// them back. Free functions over an OvraGraph; nothing here writes: the
// planners return graph changes for the caller to perform.
//
//  - scheduleChanges(): the changes that create a spec's schedule under a
//    space: the schedule node and its containment edge, its "replaces" edges
//    (each title names the first live schedule with that title), then per
//    window its node, containment edge and "budget" edges (each title names
//    the first budget candidate with it). It checks the spec as the document
//    reader does and resolves every title before it throws ScheduleIssues
//    with all problems found; when it throws it plans nothing. A place that is
//    not a space able to hold schedules of windows gives the single issue
//    «title», schedules: нет «schedules».
//  - scheduleSpec(): a stored schedule as a spec (titles for ids; titles of
//    removed nodes are left out; a window's own colour only).
//  - schedules(): the graph's schedule book.
//  - budgetCandidates(): the nodes a budget title may name.
#ifndef OVRA_ZONES_SCHEDULE_PLANNING_H_
#define OVRA_ZONES_SCHEDULE_PLANNING_H_

#include <optional>
#include <span>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/node.h"
#include "zones/schedule_book.h"
#include "zones/schedule_issue.h"
#include "zones/schedule_spec.h"

namespace ovra {

class OvraGraph;
struct RelationInfo;

// A planned node (a schedule or a window) and the changes that create it.
struct PlannedNode {
  GraphID id;
  std::vector<GraphChange> changes;
};

// Throws ScheduleIssues.
PlannedNode scheduleChanges(const OvraGraph& graph, const ScheduleSpec& spec, const GraphID& space);

// Absent unless `schedule` names a live node of a schedule type the book reads.
std::optional<ScheduleSpec> scheduleSpec(const OvraGraph& graph, const GraphID& schedule);

// ScheduleBook(graph, rhythm).
ScheduleBook schedules(const OvraGraph& graph, const std::optional<Rhythm>& rhythm);

// The live nodes with the role "project", then "space", then "board", each
// group in the graph's order.
std::vector<Node> budgetCandidates(const OvraGraph& graph);

// Appends the changes that create one window under `schedule` (node of
// `zoneType`, the `containment` edge, one "budget" edge per title that names a
// candidate) and returns the window's id; a budget title that names nothing,
// or whose target no "budget" relation reaches, appends an unknownTarget
// issue (the window's title, field "budget") instead.
GraphID planWindow(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& schedule,
                   const GraphID& zoneType, const RelationInfo& containment, std::span<const Node> candidates,
                   std::vector<GraphChange>& changes, std::vector<ScheduleIssue>& issues);

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_PLANNING_H_
