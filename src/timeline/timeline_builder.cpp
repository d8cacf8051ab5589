/*
 * Gathers the tasks on the scope's boards into entries and derives the timeline model from them.
 * entry() reads time, stage, facts and references from the graph; build() then adds budget zones,
 * runs the forecast and produces rows, dependencies, violations and load. The later steps hold
 * pointers into the vector of entries, so it must not grow or be reordered once they are taken.
 * The query's project narrows only the rows and the unscheduled list; dependencies, violations and
 * load are worked out from the entries of the whole scope.
 */
#include "timeline/timeline_builder.h"

#include <algorithm>
#include <unordered_set>

#include "board/flow_metrics.h"
#include "board/ovra_graph_dependencies.h"
#include "model/markup.h"
#include "model/role.h"
#include "timeline/timeline_fact_cache.h"

namespace ovra {
namespace {

constexpr double kDefaultPlanLength = 3600;
constexpr std::string_view kProjectKey = "project";
constexpr std::string_view kAssigneeKey = "assignee";

const TimelineBuilder::RelationSet* relationsUnder(const TimelineBuilder::ReferenceRelations& references,
                                                   std::string_view key) {
  auto found = references.find(key);
  return found == references.end() ? nullptr : &found->second;
}

// The time of an event: whole days from a day start (through the last day),
// a span when the end is after the start, else a point at the start.
void readEventTime(const TimelineBuilder& builder, const Node& node, TimelineBuilder::Entry& entry) {
  const JSONValue* startValue = node.values.get("startAt");
  std::optional<Date> start = builder.parser.date(startValue);
  if (!start) return;
  std::optional<Date> end = builder.parser.date(node.values.get("endAt"));
  if (builder.parser.isDay(startValue)) {
    // An end before the start is raised to the start, so the event still covers its first day.
    // From 2025-03-01 through 2025-03-03 the plan ends at the start of 4 March, three calendar
    // days later.
    const Date last = end ? std::max(*start, *end) : *start;
    // If the calendar cannot express the following day, the plan ends at `last` itself.
    const Date after = builder.query.calendar.addingDays(1, last).value_or(last);
    entry.plan = DateInterval{*start, after - *start};
  } else if (end && *end > *start) {
    entry.plan = DateInterval{*start, *end - *start};
  } else {
    entry.point = *start;
  }
}

// The plan of a task: from "_planStart", one hour unless "_planEnd" is later.
void readTaskTime(const TimelineBuilder& builder, const Node& node, TimelineBuilder::Entry& entry) {
  std::optional<Date> start = builder.parser.date(node.values.get(Markup::System::planStart));
  if (!start) return;
  std::optional<Date> end = builder.parser.date(node.values.get(Markup::System::planEnd));
  // An end at or before the start is ignored: a plan from 09:00 to 08:00 becomes 09:00 to 10:00,
  // so the length is always positive.
  const double length = end && *end > *start ? *end - *start : kDefaultPlanLength;
  entry.plan = DateInterval{*start, length};
}

// The entry of the identifier from the map, else one made of the graph's
// node without a board; absent when the graph has no such node.
std::optional<TimelineBuilder::Entry> partner(const TimelineBuilder& builder, const GraphID& id,
                                              const TimelineBuilder::EntryMap& entries,
                                              const TimelineBuilder::ReferenceRelations& references) {
  // The map holds only entries of the scope, while a dependency may reach beyond it. An entry made
  // on the spot has been through neither the budget step nor the forecast.
  if (auto found = entries.find(id); found != entries.end()) return *found->second;
  std::optional<Node> node = builder.graph.graph().node(id);
  if (!node) return std::nullopt;
  return builder.entry(*node, std::nullopt, references);
}

struct BlockerEnd {
  Date end;
  TimelineViolation::Basis basis;
};

// Picks the most certain end available: the recorded finish, then the plan, then the point, and
// last the forecast. The basis returned tells the reader of a violation which kind of end it rests
// on.
BlockerEnd blockerEnd(const TimelineBuilder::Entry& blocker, Date now) {
  if (blocker.stage == Stage::done && blocker.fact.finishedAt) {
    return {*blocker.fact.finishedAt, TimelineViolation::Basis::fact};
  }
  if (blocker.plan) return {blocker.plan->end(), TimelineViolation::Basis::plan};
  if (blocker.point) return {*blocker.point, TimelineViolation::Basis::plan};
  const Date expected = blocker.forecast ? blocker.forecast->p50 : now;
  // Work not yet finished cannot end in the past, so a forecast median of yesterday counts as now,
  // as does having no forecast.
  return {std::max(expected, now), TimelineViolation::Basis::forecast};
}

// The identifiers of the open shown entries without time, by position (none
// last), ties in shown order.
std::vector<GraphID> unscheduled(const TimelineBuilder::EntryRefs& shown) {
  TimelineBuilder::EntryRefs open;
  for (const TimelineBuilder::Entry* entry : shown) {
    if (entry->stage != Stage::done && !entry->plan && !entry->point) open.push_back(entry);
  }
  std::stable_sort(open.begin(), open.end(), [](const TimelineBuilder::Entry* a, const TimelineBuilder::Entry* b) {
    if (a->position && b->position) return *a->position < *b->position;
    // When at most one position is present, the entry that has it goes first; two entries without
    // one compare as equal, and the stable sort keeps them in shown order.
    return a->position.has_value() && !b->position.has_value();
  });
  std::vector<GraphID> ids;
  ids.reserve(open.size());
  for (const TimelineBuilder::Entry* entry : open) ids.push_back(entry->node.id);
  return ids;
}

}  // namespace

TimelineBuilder::TimelineBuilder(OvraGraph graph, TimelineQuery query, Board board, MomentParser parser)
    : graph(std::move(graph)), query(std::move(query)), board(std::move(board)), parser(std::move(parser)) {}

TimelineModel TimelineBuilder::build() {
  // Resolved once per build, because each entry() call needs the relations by key.
  const ReferenceRelations references = referenceRelations();
  blockers = graph.unfinishedBlockers();
  readBudgets();

  std::vector<Entry> entries;
  std::unordered_set<GraphID, GraphIDHash> met;
  for (const Node& scopeBoard : graph.boardsInScope(query.scope)) {
    for (Node& task : graph.children(scopeBoard.id, Role::task)) {
      // A task found on several boards of the scope becomes one entry, under the first board that
      // lists it. The identifier is recorded before the task is moved from.
      if (met.insert(task.id).second) entries.push_back(entry(std::move(task), scopeBoard.id, references));
    }
  }
  const FlowMetrics metrics(board, query.now, query.calendar);
  if (budgets) {
    // The zones are set before forecast() runs, so the entries it receives already carry them.
    for (Entry& e : entries) e.budget = budgetZones(e.node.id);
  }
  const std::optional<ForecastRuns> runs = forecast(entries, metrics);
  const bool little = metrics.hasLittleData();

  EntryRefs shown;
  // From here on the entries stay put: `shown` and `byID` both keep pointers to them.
  for (const Entry& e : entries) {
    if (!query.project || e.project == query.project) shown.push_back(&e);
  }

  TimelineModel model{query, rows(shown, runs ? &*runs : nullptr, little), {}, {}, {}, unscheduled(shown), little};

  EntryMap byID;
  for (const Entry& e : entries) byID.emplace(e.node.id, &e);
  for (const TimelineDependency& dependency : graph.dependencies()) {
    // One end within the scope is enough; violation() looks up the other end in the graph.
    if (byID.contains(dependency.waiting) || byID.contains(dependency.blocker))
      model.dependencies.push_back(dependency);
  }
  for (const TimelineDependency& dependency : model.dependencies) {
    if (std::optional<TimelineViolation> broken = violation(dependency, byID, references))
      model.violations.push_back(std::move(*broken));
  }
  model.load = load(entries);
  return model;
}

TimelineBuilder::ReferenceRelations TimelineBuilder::referenceRelations() const {
  ReferenceRelations map;
  for (const RelationInfo& relation : graph.graph().relations()) {
    // Containment relations are skipped, so an edge that places a node inside another never counts
    // as a project or assignee reference. Several relations may share a key, hence a set under
    // each.
    if (!relation.contains) map[relation.key].insert(relation.id);
  }
  return map;
}

TimelineBuilder::Entry TimelineBuilder::entry(Node node, const std::optional<GraphID>& onBoard,
                                              const ReferenceRelations& references) const {
  Entry made;
  made.board = onBoard;
  made.isEvent = graph.has(node, Role::event);
  if (made.isEvent) {
    readEventTime(*this, node, made);
  } else {
    readTaskTime(*this, node, made);
  }
  const JSONValue* stageValue = node.values.get("stage");
  // A missing or unreadable stage counts as queue, so the task is treated as open work.
  made.stage = stageValue == nullptr ? Stage::queue : stage::fromJSON(*stageValue).value_or(Stage::queue);
  made.fact = TimelineFactCache::shared().fact(node.id, graph.graph());
  // One walk over the node's edges serves both references.
  const std::vector<Edge> edges = graph.graph().outgoing(node.id);
  // The lookup gives null when the graph has no reference relation under the key.
  made.project = firstTarget(edges, relationsUnder(references, kProjectKey));
  made.assignee = firstTarget(edges, relationsUnder(references, kAssigneeKey));
  // Moved last, because the steps above still read the node and its identifier.
  made.node = std::move(node);
  return made;
}

std::optional<TimelineViolation> TimelineBuilder::violation(const TimelineDependency& dependency,
                                                            const EntryMap& entries,
                                                            const ReferenceRelations& references) const {
  std::optional<Entry> waiting = partner(*this, dependency.waiting, entries, references);
  // Finished work can no longer break a dependency, however early it started.
  if (!waiting || waiting->stage == Stage::done) return std::nullopt;
  // Without a plan or a point there is no start to compare, so unscheduled tasks yield no
  // violation.
  std::optional<Date> start = waiting->plan ? std::optional<Date>(waiting->plan->start) : waiting->point;
  if (!start) return std::nullopt;
  std::optional<Entry> blocker = partner(*this, dependency.blocker, entries, references);
  if (!blocker) return std::nullopt;
  const BlockerEnd end = blockerEnd(*blocker, query.now);
  // Starting at the very moment the blocker ends is allowed: if it ends at 10:00, a start at 10:00
  // passes and one at 09:59 is reported.
  if (!(*start < end.end)) return std::nullopt;
  return TimelineViolation{dependency.id, dependency.waiting, dependency.blocker, *start, end.end, end.basis};
}

Date TimelineBuilder::today() const { return query.calendar.startOfDay(query.now); }

Date TimelineBuilder::dayAfter(Date day, std::int64_t days) const {
  // Gives back `day` unchanged when the calendar cannot express the result, so a caller stepping
  // through days must not count on the date moving forward.
  return query.calendar.addingDays(days, day).value_or(day);
}

}  // namespace ovra
