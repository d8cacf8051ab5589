/*
 * Answers which tasks wait for which, and plans edits to those waits as lists of graph changes.
 * Each query first looks up the relation through dependencyRelation(), then reads its edges, which
 * run from the waiting task to its blocker, and describe() adds whether the blocker is done. The
 * edits return changes without applying them, so a caller sees no difference in later queries
 * until it has applied the list.
 */
#include "board/ovra_graph_dependencies.h"

#include <algorithm>
#include <unordered_set>

#include "model/stage.h"
#include "graph/meta.h"
#include "model/role.h"

namespace ovra {

namespace {

// A live blocker whose "stage" is exactly the text "done".
bool isDone(const Graph& graph, const GraphID& blocker) {
  const Node* node = graph.nodes().find(blocker);
  if (node == nullptr || node->isRemoved()) return false;
  const JSONValue* value = node->values.get("stage");
  return value != nullptr && stage::fromJSON(*value) == Stage::done;
}

std::vector<TimelineDependency> describe(const Graph& graph, const std::vector<Edge>& edges) {
  std::vector<TimelineDependency> result;
  result.reserve(edges.size());
  for (const Edge& edge : edges) {
    // The satisfied flag is worked out now and stored, so a list held across a graph change can be
    // out of date.
    result.push_back(TimelineDependency{edge.id, edge.from, edge.to, isDone(graph, edge.to)});
  }
  return result;
}

// An identifier without a type counts as no task, which is how addDependency() comes to refuse it
// with notTask.
bool isTask(const Graph& graph, const GraphID& id) {
  std::optional<TypeInfo> type = graph.typeOf(id);
  return type && type->has(Role::task);
}

}  // namespace

std::optional<RelationInfo> OvraGraph::dependencyRelation() const {
  for (RelationInfo& relation : graph_.relationsFrom(Meta::type())) {
    // Both tests must hold: a relation with the right key but a narrower target is passed over,
    // and the first full match wins.
    if (relation.key == TimelineDependency::relationKey && Meta::isAnyTarget(relation)) {
      return std::move(relation);
    }
  }
  return std::nullopt;
}

std::vector<TimelineDependency> OvraGraph::dependencies() const {
  std::optional<RelationInfo> relation = dependencyRelation();
  if (!relation) return {};
  return describe(graph_, graph_.edgesOfType(relation->id));
}

std::vector<TimelineDependency> OvraGraph::dependencies(const GraphID& task) const {
  std::optional<RelationInfo> relation = dependencyRelation();
  if (!relation) return {};
  return describe(graph_, graph_.outgoing(task, relation->id));
}

std::vector<TimelineDependency> OvraGraph::dependents(const GraphID& task) const {
  std::optional<RelationInfo> relation = dependencyRelation();
  if (!relation) return {};
  // Every edge here ends at `task`, so isSatisfied tells whether `task` itself is done and is the
  // same in all entries.
  return describe(graph_, graph_.incoming(task, relation->id));
}

std::vector<GraphID> OvraGraph::blockers(const GraphID& task) const {
  std::vector<GraphID> result;
  for (const TimelineDependency& dependency : dependencies(task)) {
    if (dependency.isSatisfied) continue;
    // Several edges may lead to one blocker, which is listed once, at its first place: edges to A,
    // B, A with B done give just A.
    if (std::find(result.begin(), result.end(), dependency.blocker) == result.end()) {
      result.push_back(dependency.blocker);
    }
  }
  return result;
}

bool OvraGraph::isBlocked(const GraphID& task) const { return !blockers(task).empty(); }

BlockerMap OvraGraph::unfinishedBlockers() const {
  BlockerMap result;
  for (const TimelineDependency& dependency : dependencies()) {
    if (!dependency.isSatisfied) result.add(dependency.waiting, dependency.blocker);
  }
  return result;
}

bool OvraGraph::waits(const GraphID& task, const GraphID& other, const RelationInfo& relation) const {
  // The visited set lets the search end even when the edges already form a cycle, and expands each
  // task at most once.
  std::unordered_set<GraphID, GraphIDHash> visited{task};
  std::vector<GraphID> stack{task};
  while (!stack.empty()) {
    GraphID current = std::move(stack.back());
    stack.pop_back();
    for (const Edge& edge : graph_.outgoing(current, relation.id)) {
      if (edge.to == other) return true;
      if (visited.insert(edge.to).second) stack.push_back(edge.to);
    }
  }
  return false;
}

std::vector<GraphChange> OvraGraph::addDependency(const GraphID& waiting, const GraphID& blocker) const {
  std::optional<RelationInfo> relation = dependencyRelation();
  if (!relation) throw TimelineError::noDependencyRelation();
  if (!isTask(graph_, waiting)) throw TimelineError::notTask(waiting);
  if (!isTask(graph_, blocker)) throw TimelineError::notTask(blocker);
  if (waiting == blocker) throw TimelineError::selfDependency(waiting);
  // Tested before the cycle search, so asking again for an existing dependency gives an empty
  // plan, even if that edge is part of a cycle.
  if (graph_.edge(waiting, blocker, relation->id)) return {};
  // The search starts at the blocker: with A waiting for B and B for C, making C wait for A
  // follows A, B, C, reaches the waiting task and throws.
  if (waits(blocker, waiting, *relation)) throw TimelineError::cycle(waiting, blocker);
  GraphID id = TimelineDependency::edgeID(waiting, blocker);
  if (const Edge* existing = graph_.edges().find(id)) {
    if (existing->isRemoved() && existing->type == relation->id) return {GraphChange::edgeRestored(id)};
    return {};
  }
  return {GraphChange::edgeCreated(std::move(id), relation->id, waiting, blocker, JSONObject())};
}

std::vector<GraphChange> OvraGraph::removeDependency(const GraphID& waiting, const GraphID& blocker) const {
  std::optional<RelationInfo> relation = dependencyRelation();
  if (!relation) return {};
  std::vector<GraphChange> result;
  for (const Edge& edge : graph_.outgoing(waiting, relation->id)) {
    // All matching edges go, not just the first, since any one left would keep the dependency in
    // place.
    if (edge.to == blocker) result.push_back(GraphChange::edgeRemoved(edge.id));
  }
  return result;
}

}  // namespace ovra
