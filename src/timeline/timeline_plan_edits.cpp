#include "timeline/timeline_plan_edits.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "board/ovra_graph_dependencies.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "zones/moment_text.h"
#include "zones/plan_edits.h"

namespace ovra {
namespace {

constexpr double kOneHour = 3600;

struct PlanKeys {
  std::string_view start;
  std::string_view end;
};

PlanKeys planKeys(const OvraGraph& graph, const Node& node) {
  if (graph.has(node, Role::event)) return {"startAt", "endAt"};
  return {Markup::System::planStart, Markup::System::planEnd};
}

// The live node when its type exists and has the role "task"; else notTask.
Node task(const OvraGraph& graph, const GraphID& id) {
  std::optional<Node> node = graph.graph().node(id);
  if (!node || !graph.has(*node, Role::task)) throw TimelineError::notTask(id);
  return std::move(*node);
}

// The stored text of a plan moment; invalidInterval for a moment that has
// none (see momentText).
std::string planText(Date date) {
  std::optional<std::string> text = momentText(date);
  if (!text) throw TimelineError::invalidInterval();
  return std::move(*text);
}

void requireInterval(Date start, Date end) {
  if (!(end > start)) throw TimelineError::invalidInterval();
  planText(start);
  planText(end);
}

// The patch that makes the node's plan keys read [start, end), or nothing.
// Throws invalidInterval when a moment has no stored text: every plan the
// edits write, also each one the chain walk moves, passes here.
std::optional<GraphChange> planPatch(const OvraGraph& graph, const Node& node, Date start, Date end) {
  const PlanKeys keys = planKeys(graph, node);
  JSONObject values;
  auto put = [&](std::string_view key, Date date) {
    std::string text = planText(date);
    const JSONValue* current = node.values.get(key);
    if (current == nullptr || current->string() == nullptr || *current->string() != text)
      values.set(key, JSONValue(std::move(text)));
  };
  put(keys.start, start);
  put(keys.end, end);
  if (values.isEmpty()) return std::nullopt;
  return GraphChange::nodePatched(node.id, std::move(values));
}

// The chain walk behind a rescheduled task. Waiting tasks are visited in the
// order of their dependencies (a task after every walked task it waits for),
// first found first among those ready; when only tasks inside a stored cycle
// remain, the first found of them is taken anyway. Each is visited once.
class ChainWalk {
 public:
  ChainWalk(const OvraGraph& graph, GraphID root, Date end)
      : graph_(graph), root_(std::move(root)), zone_(TimeZone::current()) {
    ends_[root_] = end;
  }

  std::vector<GraphChange> run() {
    discover();
    while (std::optional<GraphID> next = take()) visit(*next);
    std::vector<GraphChange> patches;
    for (const GraphID& id : moved_) {
      std::optional<Node> node = graph_.graph().node(id);
      if (!node) continue;
      const DateInterval& plan = plans_.at(id);
      if (std::optional<GraphChange> patch = planPatch(graph_, *node, plan.start, plan.end()))
        patches.push_back(std::move(*patch));
    }
    return patches;
  }

 private:
  // A waiting task the walk may move: live, not done, with a readable start.
  // Its plan as stored (an end not after the start counts as one hour).
  std::optional<DateInterval> storedPlan(const GraphID& id) const {
    std::optional<Node> node = graph_.graph().node(id);
    if (!node) return std::nullopt;
    const JSONValue* stage = node->values.get("stage");
    if (stage != nullptr && stage->string() != nullptr && *stage->string() == "done") return std::nullopt;
    const PlanSpan stored = span(graph_, *node, zone_);
    if (!stored.start) return std::nullopt;
    const double length = stored.end && *stored.end > *stored.start ? *stored.end - *stored.start : kOneHour;
    return DateInterval{*stored.start, length};
  }

  // Every task reachable from the root over movable waiting tasks, in the
  // order found, with the number of dependencies each waits on inside the walk.
  void discover() {
    std::deque<GraphID> pending{root_};
    found_.push_back(root_);
    index_[root_] = 0;
    while (!pending.empty()) {
      const GraphID blocker = pending.front();
      pending.pop_front();
      for (const TimelineDependency& dependency : graph_.dependents(blocker)) {
        const GraphID& waiting = dependency.waiting;
        if (waiting == root_) continue;
        if (!index_.contains(waiting)) {
          std::optional<DateInterval> plan = storedPlan(waiting);
          if (!plan) continue;
          index_[waiting] = found_.size();
          found_.push_back(waiting);
          stored_[waiting] = *plan;
          pending.push_back(waiting);
        }
        ++waitsOn_[waiting];
      }
    }
    ready_.push_back(root_);
    visited_.assign(found_.size(), false);
  }

  std::optional<GraphID> take() {
    while (!ready_.empty()) {
      GraphID next = std::move(ready_.front());
      ready_.pop_front();
      if (!visited_[index_.at(next)]) return next;
    }
    // Only tasks waiting inside a loop are left: take the first found.
    while (cycleCursor_ < found_.size() && visited_[cycleCursor_]) ++cycleCursor_;
    if (cycleCursor_ == found_.size()) return std::nullopt;
    return found_[cycleCursor_];
  }

  void visit(const GraphID& blocker) {
    visited_[index_.at(blocker)] = true;
    // The end is copied out: pushing a waiting task may add to `ends_`.
    auto endOf = ends_.find(blocker);
    const bool hasEnd = endOf != ends_.end();
    const Date end = hasEnd ? endOf->second : 0.0;
    for (const TimelineDependency& dependency : graph_.dependents(blocker)) {
      const GraphID& waiting = dependency.waiting;
      auto position = index_.find(waiting);
      if (waiting == root_ || position == index_.end()) continue;
      if (hasEnd) push(waiting, end);
      if (--waitsOn_[waiting] == 0 && !visited_[position->second]) ready_.push_back(waiting);
    }
  }

  // Moves the waiting task to start at the blocker's end when it starts
  // before it.
  void push(const GraphID& waiting, Date blockerEnd) {
    auto moved = plans_.find(waiting);
    const DateInterval plan = moved != plans_.end() ? moved->second : stored_.at(waiting);
    if (!(plan.start < blockerEnd)) return;
    const DateInterval next{blockerEnd, plan.duration};
    if (moved == plans_.end()) moved_.push_back(waiting);
    plans_[waiting] = next;
    ends_[waiting] = next.end();
  }

  const OvraGraph& graph_;
  const GraphID root_;
  const TimeZone zone_;
  std::vector<GraphID> found_;
  std::unordered_map<GraphID, std::size_t, GraphIDHash> index_;
  std::unordered_map<GraphID, DateInterval, GraphIDHash> stored_;
  std::unordered_map<GraphID, std::size_t, GraphIDHash> waitsOn_;
  std::deque<GraphID> ready_;
  std::vector<bool> visited_;
  std::size_t cycleCursor_ = 0;
  std::unordered_map<GraphID, Date, GraphIDHash> ends_;
  std::unordered_map<GraphID, DateInterval, GraphIDHash> plans_;
  std::vector<GraphID> moved_;
};

}  // namespace

std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date start, Date end) {
  const Node node = task(graph, id);
  requireInterval(start, end);
  std::vector<GraphChange> changes;
  if (std::optional<GraphChange> patch = planPatch(graph, node, start, end)) changes.push_back(std::move(*patch));
  return changes;
}

std::vector<GraphChange> reschedule(const OvraGraph& graph, const GraphID& id, Date start, Date end,
                                    bool shiftChain) {
  std::vector<GraphChange> changes = schedule(graph, id, start, end);
  if (!shiftChain) return changes;
  for (GraphChange& change : ChainWalk(graph, id, end).run()) changes.push_back(std::move(change));
  return changes;
}

std::vector<GraphChange> unschedule(const OvraGraph& graph, const GraphID& id) {
  const Node node = task(graph, id);
  if (graph.has(node, Role::event)) throw TimelineError::eventNeedsTime(id);
  return unplan(graph, id);
}

std::vector<GraphChange> moveRow(const OvraGraph& graph, const GraphID& id, const TimelineRow::Key& to,
                                 TimelineGrouping grouping) {
  const Node node = task(graph, id);
  std::optional<std::string_view> key = timelineGrouping::relationKey(grouping);
  if (!key) throw TimelineError::unsupportedMove(grouping);
  std::optional<TypeInfo> type = graph.graph().type(node.type);
  if (!type) throw TimelineError::unsupportedMove(grouping);
  std::vector<RelationInfo> candidates;
  for (RelationInfo& relation : graph.graph().relationsFrom(type->id)) {
    if (relation.key == *key && !relation.contains) candidates.push_back(std::move(relation));
  }
  if (to.isNone()) {
    if (candidates.empty()) throw TimelineError::unsupportedMove(grouping);
    return graph.referenceChanges(id, *type, *key, JSONValue());
  }
  const GraphID& targetID = *to.node;
  std::optional<Node> target = graph.graph().node(targetID);
  if (!target || !graph.has(*target, timelineGrouping::role(grouping))) throw TimelineError::unknownTarget(targetID);
  const bool leads = std::any_of(candidates.begin(), candidates.end(),
                                 [&](const RelationInfo& relation) { return relation.to == target->type; });
  if (!leads) throw TimelineError::unsupportedMove(grouping);
  return graph.referenceChanges(id, *type, *key, JSONValue(targetID.rawValue()));
}

}  // namespace ovra
