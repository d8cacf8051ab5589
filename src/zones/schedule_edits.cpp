/*
 * Works out the graph changes that bring an existing schedule or window to a wanted state.
 * updateZone and updateSchedule build an object of desired values, diff it with patch, diff the
 * edges with relink, and concatenate both lists with joined. addWindow sits on top of addZone: it
 * finds the marked schedule, or plans one, tries it on a copy and plans the window there. No state
 * is kept between calls, so a plan fits the graph as it was when read.
 */
#include "zones/schedule_edits.h"

#include <algorithm>
#include <unordered_set>

#include "graph/edge.h"
#include "graph/graph_error.h"
#include "graph/meta.h"
#include "graph/relation_info.h"
#include "model/ovra_graph.h"
#include "zones/schedule_field.h"
#include "zones/schedule_issue.h"
#include "zones/zone_binding.h"

namespace ovra {

namespace {

using IDSet = std::unordered_set<GraphID, GraphIDHash>;

// The live node when its type exists and carries the role.
std::optional<Node> nodeWithRole(const OvraGraph& graph, const GraphID& id, std::string_view role) {
  std::optional<Node> node = graph.graph().node(id);
  // An id whose type lacks the role is treated like a missing node, so callers need a single
  // check.
  if (!node || !graph.has(*node, role)) return std::nullopt;
  return node;
}

// An absent text becomes JSON null instead of being left out: patch looks only at keys present in
// the desired object, so an omitted key would keep its old value.
JSONValue textOrNull(const std::optional<std::string>& text) {
  return text ? JSONValue(*text) : JSONValue(nullptr);
}

// Merges the rule's keys into the desired object, so one nodePatched covers them together with
// title and colour. A key that values() leaves out is not touched on the node.
void appendRule(JSONObject& desired, const Recurrence& recurrence) {
  for (auto& [key, value] : recurrence.values()) desired.set(key, std::move(value));
}

// One patch of the desired values that differ from the node's; null stands
// for "absent" and is only written where the node has the key.
std::vector<GraphChange> patch(const Node& node, const JSONObject& desired) {
  JSONObject changed;
  // With a node holding title "A" and color "red", and desired title "A", color null, start
  // "09:00", the title is skipped as equal, color is patched to null and start is added.
  for (const JSONObject::Entry& entry : desired) {
    const JSONValue* current = node.values.get(entry.key);
    if (current && *current == entry.value) continue;
    if (entry.value.isNull() && !current) continue;
    changed.set(entry.key, entry.value);
  }
  // Without this, an edit that alters nothing would still produce an empty patch for the caller to
  // perform.
  if (changed.isEmpty()) return {};
  return {GraphChange::nodePatched(node.id, std::move(changed))};
}

// Makes the node's edges of the relation key reach exactly the wanted targets.
std::vector<GraphChange> relink(const OvraGraph& graph, const GraphID& id, std::string_view key,
                                const std::vector<GraphID>& targets) {
  const Graph& g = graph.graph();
  const std::optional<Node> node = g.node(id);
  if (!node) return {};
  // Several relations may share the key and differ in target type. Existing edges count if they
  // use any of them; a new edge takes the one whose target type matches.
  std::vector<RelationInfo> relations = g.relationsFrom(node->type);
  std::erase_if(relations, [&](const RelationInfo& r) { return r.key != key; });
  const auto isKeyed = [&](const Edge& e) {
    return std::any_of(relations.begin(), relations.end(), [&](const RelationInfo& r) { return r.id == e.type; });
  };
  const IDSet wanted(targets.begin(), targets.end());
  std::vector<GraphChange> changes;
  // Takes in unwanted targets too, which is harmless because the second loop walks only the wanted
  // ones. With edges to A and B and targets B, C, C: A's edge is removed, B is found reached, the
  // first C gets an edge and the second is skipped.
  IDSet reached;
  for (const Edge& edge : g.outgoing(id)) {
    if (!isKeyed(edge)) continue;
    reached.insert(edge.to);
    if (!wanted.contains(edge.to)) changes.push_back(GraphChange::edgeRemoved(edge.id));
  }
  for (const GraphID& target : targets) {
    if (!reached.insert(target).second) continue;  // reached already, or listed twice
    const std::optional<Node> targetNode = g.node(target);
    if (!targetNode) continue;
    auto relation = std::find_if(relations.begin(), relations.end(),
                                 [&](const RelationInfo& r) { return r.to == targetNode->type; });
    if (relation == relations.end()) continue;
    changes.push_back(GraphChange::edgeCreated(GraphID::make(), relation->id, id, target, JSONObject()));
  }
  return changes;
}

// Keeps the order, first before second, and moves the elements out of second.
std::vector<GraphChange> joined(std::vector<GraphChange> first, std::vector<GraphChange> second) {
  first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
  return first;
}

}  // namespace

PlannedNode addZone(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& schedule) {
  const Graph& g = graph.graph();
  const std::optional<Node> node = nodeWithRole(graph, schedule, "schedule");
  const std::vector<TypeInfo> zoneTypes = g.typesWithRole("zone");
  std::optional<RelationInfo> containment;
  // Containment is checked for the very type the window will get. A missing schedule, no window
  // type and no containment relation all leave this empty and share one throw.
  if (node && !zoneTypes.empty()) containment = graph.containment(node->type, zoneTypes.front().id);
  if (!containment) {
    throw ScheduleIssues({ScheduleIssue{schedule, spec.title, std::string(ScheduleField::zones),
                                        ScheduleIssue::Problem::unknownTarget(std::string(ScheduleField::zones))}});
  }
  PlannedNode planned;
  std::vector<ScheduleIssue> issues;
  const std::vector<Node> candidates = budgetCandidates(graph);
  // Appends to planned.changes even while it collects issues, so the partial plan must be dropped
  // by the throw below and not returned.
  planned.id = planWindow(graph, spec, schedule, zoneTypes.front().id, *containment, candidates, planned.changes,
                          issues);
  if (!issues.empty()) throw ScheduleIssues(std::move(issues));
  return planned;
}

std::vector<GraphChange> updateZone(const OvraGraph& graph, const GraphID& zone, const std::string& title,
                                    const std::optional<std::string>& color, ClockTime start,
                                    ClockTime end, const std::optional<Recurrence>& recurrence,
                                    const std::vector<GraphID>& budget) {
  const std::optional<Node> node = nodeWithRole(graph, zone, "zone");
  if (!node) return {};
  JSONObject desired{{"title", JSONValue(title)},
                     {"color", textOrNull(color)},
                     {"start", JSONValue(start.description())},
                     {"end", JSONValue(end.description())}};
  // A window without its own rule still goes through the diff, with the values of
  // Recurrence::always(). Skipping the call would leave the former rule on the node.
  appendRule(desired, recurrence.value_or(Recurrence::always()));
  return joined(patch(*node, desired), relink(graph, zone, "budget", budget));
}

std::vector<GraphChange> updateSchedule(const OvraGraph& graph, const GraphID& schedule,
                                        const std::string& title, const std::optional<std::string>& color,
                                        const Recurrence& recurrence, const std::vector<GraphID>& replaces) {
  const std::optional<Node> node = nodeWithRole(graph, schedule, "schedule");
  if (!node) return {};
  // patch walks only the keys set here and by appendRule, which is how the schedule's other values
  // survive.
  JSONObject desired{{"title", JSONValue(title)}, {"color", textOrNull(color)}};
  appendRule(desired, recurrence);
  return joined(patch(*node, desired), relink(graph, schedule, "replaces", replaces));
}

std::vector<GraphChange> moveSchedule(const OvraGraph& graph, const GraphID& schedule, const GraphID& space) {
  const Graph& g = graph.graph();
  const std::optional<Node> scheduleNode = g.node(schedule);
  const std::optional<Node> spaceNode = g.node(space);
  if (!scheduleNode || !spaceNode) return {};
  const std::optional<RelationInfo> relation = graph.containment(spaceNode->type, scheduleNode->type);
  if (!relation) return {};
  std::vector<GraphChange> changes;
  for (const Edge& edge : g.incoming(schedule)) {
    const std::optional<RelationInfo> edgeRelation = g.relation(edge.type);
    if (!edgeRelation || !edgeRelation->contains || !nodeWithRole(graph, edge.from, "space")) continue;
    // Also discards removals already collected. If the schedule lies in A and B and is moved to B,
    // A's edge may be queued first, yet the result is empty and both edges stay, whatever order
    // the edges come in.
    if (edge.from == space) return {};
    changes.push_back(GraphChange::edgeRemoved(edge.id));
  }
  changes.push_back(GraphChange::edgeCreated(GraphID::make(), relation->id, space, schedule, JSONObject()));
  return changes;
}

std::vector<GraphChange> removeScheduleNode(const OvraGraph& graph, const GraphID& node) {
  if (!graph.graph().node(node)) return {};
  // Starting with the node itself lets one set serve both cases: for a window it holds that
  // window, for a schedule also its windows. The schedule's own id does no harm, since the set is
  // compared with the zone of a binding.
  IDSet windows{node};
  for (const Node& child : graph.children(node, "zone")) windows.insert(child.id);
  std::vector<GraphChange> changes;
  // A task with two zone edges is listed twice; unbinding removes all its
  // zone edges at once, and a second unbinding would remove them again and
  // fail the whole batch.
  IDSet unbound;
  for (const GraphID& task : zoneTasks(graph)) {
    if (unbound.contains(task)) continue;
    const std::optional<ZoneBinding> binding = zoneBinding(graph, task);
    if (!binding || !windows.contains(binding->zone)) continue;
    unbound.insert(task);
    std::vector<GraphChange> unbinding = unbindZone(graph, task);
    changes.insert(changes.end(), unbinding.begin(), unbinding.end());
  }
  return joined(std::move(changes), graph.graph().removal(node));
}

PlannedNode addWindow(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& scope, const std::string& title) {
  if (std::optional<GraphID> schedule = windowsSchedule(graph, scope)) return addZone(graph, spec, *schedule);
  // With no replacements and no windows, the plan for this schedule is just its node and
  // containment edge; addZone supplies the window afterwards.
  const ScheduleSpec holder{.title = title, .color = std::nullopt, .recurrence = Recurrence::always(),
                            .replaces = {}, .zones = {}, .notes = std::nullopt};
  PlannedNode schedule = scheduleChanges(graph, holder, scope);
  // Must follow the node's creation in the list. The mark is what windowsSchedule looks for, so
  // the next addWindow for this scope reuses the schedule instead of creating another.
  schedule.changes.push_back(GraphChange::nodePatched(schedule.id, JSONObject{{"_myWindows", true}}));
  // The window is planned against a copy holding the new schedule; the
  // caller's graph never changes.
  OvraGraph trial = graph;
  try {
    // addZone looks the schedule up by id; against the caller's graph it would find nothing and
    // throw.
    trial.perform(schedule.changes, Meta::origin);
  } catch (const GraphError&) {
    // Translated so that a graph failure reaches callers as the same exception type as other
    // planning failures.
    throw ScheduleIssues({ScheduleIssue{std::nullopt, title, std::nullopt, ScheduleIssue::Problem::badField()}});
  }
  PlannedNode window = addZone(trial, spec, schedule.id);
  // The schedule's changes go in front because the window's containment edge starts at that
  // schedule. The returned id remains the window's.
  window.changes.insert(window.changes.begin(), schedule.changes.begin(), schedule.changes.end());
  return window;
}

std::optional<GraphID> windowsSchedule(const OvraGraph& graph, const GraphID& scope) {
  for (const Node& schedule : graph.children(scope, "schedule")) {
    // An unmarked schedule gives a null pointer, so it is tested before it is read.
    const JSONValue* mark = schedule.values.get("_myWindows");
    if (mark && mark->boolean() == true) return schedule.id;
  }
  return std::nullopt;
}

}  // namespace ovra
