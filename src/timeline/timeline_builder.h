// TimelineBuilder: the value that carries one timeline build, and
// TimelineBuilder::Entry, the working record of one task or event of the
// scope. timeline() (timeline.h) makes one builder and returns build().
//
// The pipeline of build(), in order: reference relations, unfinished
// blockers, working-time budgets (only when the schedule book has budgeted
// windows), one entry per task of the scope's boards (the first board that
// holds a task wins), flow metrics of the builder's board, each entry's
// budget windows, forecasts (forecast()), the shown entries (the query's
// project only, when it names one), rows (rows()), the dependencies touching
// the scope and their violations, the unscheduled open tasks in work order,
// and the load (load()).
//
// Facets, each defined in its own file: the pipeline, entries and violations
// (timeline_builder.cpp); forecasts, share lists and reference targets
// (timeline_forecasts.cpp); the load (timeline_load_sweep.cpp); rows, marks
// and summaries (timeline_rows.cpp); the working-time budgets
// (timeline_budgets.cpp).
//
// A build only reads the graph and never fails: a value that is no date
// gives no plan or point, a stage text that names no stage reads as queue, a
// missing type makes a node no event, a missing dependency partner gives no
// violation. It shares nothing but the fact cache and the date reader's memo,
// which guard themselves, so builds may run on several threads at once. The
// same graph, board and query give the same model (forecasts are seeded).
#ifndef OVRA_TIMELINE_TIMELINE_BUILDER_H_
#define OVRA_TIMELINE_TIMELINE_BUILDER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/forecast.h"
#include "model/stage.h"
#include "board/timeline_dependency.h"
#include "graph/graph_id.h"
#include "graph/node.h"
#include "model/ovra_graph.h"
#include "timeline/moment_parser.h"
#include "timeline/timeline_fact.h"
#include "timeline/timeline_model.h"
#include "timeline/timeline_query.h"

namespace ovra {

class FlowMetrics;
class ZoneBudgets;

class TimelineBuilder {
 public:
  // A set of budget-window identifiers.
  using ZoneSet = std::set<GraphID>;
  // A set of relation identifiers.
  using RelationSet = std::set<GraphID>;
  // Relation key → the non-containment relations with that key.
  using ReferenceRelations = std::map<std::string, RelationSet, std::less<>>;
  // A board identifier → its space's identifier, or absent.
  using SpaceMemo = std::unordered_map<GraphID, std::optional<GraphID>, GraphIDHash>;

  struct Entry {
    Node node;
    std::optional<GraphID> board;  // absent for a dependency partner outside the scope
    Stage stage = Stage::queue;
    bool isEvent = false;
    std::optional<DateInterval> plan;  // at most one of plan and point
    std::optional<Date> point;
    TimelineFact fact;
    std::optional<GraphID> project;
    std::optional<GraphID> assignee;
    std::optional<std::int64_t> position;
    std::optional<TimelineForecast> forecast;
    ZoneSet budget;
  };
  using EntryRefs = std::vector<const Entry*>;
  using EntryMap = std::unordered_map<GraphID, const Entry*, GraphIDHash>;

  // A task's bars and milestones.
  struct Marks {
    std::vector<TimelineBar> bars;
    std::vector<TimelineMilestone> milestones;
  };

  OvraGraph graph;
  TimelineQuery query;
  Board board;  // the scope's board: flow metrics and work order
  MomentParser parser;
  BlockerMap blockers;
  std::shared_ptr<const ZoneBudgets> budgets;  // absent without budgeted windows
  std::map<ZoneSet, std::vector<double>> shares;

  // A builder with empty blockers, no budgets and empty shares.
  TimelineBuilder(OvraGraph graph, TimelineQuery query, Board board, MomentParser parser);

  // ---- The pipeline (timeline_builder.cpp) ----
  TimelineModel build();
  ReferenceRelations referenceRelations() const;
  // The entry of a task or event node found through `board` (absent for a
  // node outside the scope).
  Entry entry(Node node, const std::optional<GraphID>& board, const ReferenceRelations& references) const;
  // The dependency as the plan or the facts break it, or nothing.
  std::optional<TimelineViolation> violation(const TimelineDependency& dependency, const EntryMap& entries,
                                             const ReferenceRelations& references) const;

  // ---- Forecasts (timeline_forecasts.cpp) ----
  // Sets every entry's work-order position and the forecasts of the open
  // tasks without time; the Monte-Carlo table, or nothing.
  std::optional<ForecastRuns> forecast(std::vector<Entry>& entries, const FlowMetrics& metrics);
  // The running sums of the zones' daily shares from the day before today,
  // at least `count` long and reaching `reaching` where the horizon allows
  // (kept in `shares`); empty without budgets.
  const std::vector<double>& cumulative(const ZoneSet& zones, std::int64_t count, double reaching);
  // The whole days of work the zones allow within `days` calendar days.
  std::int64_t flowDays(std::int64_t days, const ZoneSet& budget);
  // The target of the node's first live outgoing edge of one of `relations`.
  std::optional<GraphID> target(const GraphID& node, const RelationSet* relations) const;
  // The target of the first of `edges` (a node's live outgoing edges, in
  // order) whose relation is one of `relations`.
  static std::optional<GraphID> firstTarget(const std::vector<Edge>& edges, const RelationSet* relations);

  // ---- Load (timeline_load_sweep.cpp) ----
  TimelineLoad load(const std::vector<Entry>& entries) const;
  // The most of the (start, end) pairs that overlap at one moment; pairs of
  // no length count for none, and an end meets a start without overlap.
  static std::int64_t peak(const std::vector<std::pair<Date, Date>>& spans);

  // ---- Rows (timeline_rows.cpp) ----
  std::vector<TimelineRow> rows(const EntryRefs& shown, const ForecastRuns* runs, bool little);
  TimelineRow::Key key(const Entry& entry, SpaceMemo& spaces) const;
  // The group nodes the query's grouping offers, in order.
  std::vector<Node> candidates() const;
  std::optional<TimelineRow> row(const TimelineRow::Key& key, const EntryRefs& entries, const ForecastRuns* runs,
                                 bool little);
  Marks marks(const Entry& entry) const;
  // The due moment of a project node: its "dueAt", a day meaning the start
  // of the next day.
  std::optional<Date> due(const GraphID& node) const;
  TimelineSummary summary(const EntryRefs& entries, std::optional<Date> due, const ForecastRuns* runs,
                          bool little);

  // ---- Working-time budgets (timeline_budgets.cpp) ----
  // Sets `budgets` when the graph's schedule book has budgeted windows.
  void readBudgets();
  // The budget windows that apply to the node; empty without budgets.
  ZoneSet budgetZones(const GraphID& node) const;
  // The calendar days that hold `workDays` of work by the cumulative list:
  // 0 for none; absent when the list never reaches them.
  static std::optional<std::int64_t> stretch(std::int64_t workDays, const std::vector<double>& cumulative);

 private:
  // The zones' cumulative shares of `days` days from the day of `from`.
  std::vector<double> budgetShares(Date from, std::int64_t days, const ZoneSet& zones) const;
  // The start of the day of `now`, and that day moved by `days` (the start
  // itself when the calendar cannot move it).
  Date today() const;
  Date dayAfter(Date day, std::int64_t days) const;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_BUILDER_H_
