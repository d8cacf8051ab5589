// Forecasts of a build: work-order positions, cycle-time forecasts of tasks
// in progress, Monte-Carlo forecasts of queued tasks, and what leaves a task
// without one. Expected dates follow from the history of FlowHistory: with a
// daily sample of exactly 1 every trial reaches count n on day n.
#include <gtest/gtest.h>

#include <vector>

#include "board/flow_metrics.h"
#include "board/ovra_graph_board.h"
#include "timeline/timeline_builder.h"
#include "timeline_flow_history.h"

namespace ovra {
namespace {

using timeline_test::FlowHistory;
using testing::taskID;

constexpr double hour = FlowHistory::hour, day = FlowHistory::day;
const GraphID A1 = taskID(1), A2 = taskID(2), Q1 = taskID(3), Q2 = taskID(4), Q3 = taskID(5);

struct Forecasted {
  std::vector<TimelineBuilder::Entry> entries;
  std::optional<ForecastRuns> runs;

  const TimelineBuilder::Entry& of(const GraphID& id) const {
    for (const TimelineBuilder::Entry& entry : entries)
      if (entry.node.id == id) return entry;
    throw std::out_of_range(id.rawValue());
  }
};

Forecasted forecast(const FlowHistory& ws, const TimelineQuery& query) {
  const OvraGraph view = ws.view();
  TimelineBuilder builder(view, query, view.board(query.scope), MomentParser(TimeZone::utc()));
  const TimelineBuilder::ReferenceRelations references = builder.referenceRelations();
  Forecasted out;
  for (const Node& task : view.children(query.scope, "task")) out.entries.push_back(builder.entry(task, query.scope, references));
  builder.readBudgets();
  for (TimelineBuilder::Entry& entry : out.entries) entry.budget = builder.budgetZones(entry.node.id);
  const FlowMetrics metrics(builder.board, query.now, query.calendar);
  out.runs = builder.forecast(out.entries, metrics);
  return out;
}

// Two tasks in progress (A2 since 16:00 the day before, A1 since 08:30) and
// three queued ones.
void addOpenWork(FlowHistory& ws) {
  ws.addQueued(Q1);
  ws.addQueued(Q2);
  ws.addQueued(Q3);
  ws.addActive(A2, FlowHistory::now - 20 * hour);
  ws.addActive(A1, FlowHistory::now - 3.5 * hour);
}

TEST(TimelineForecasts, PositionsFollowTheWorkOrderAndForecastsTheirSources) {
  FlowHistory ws;
  addOpenWork(ws);
  const Forecasted f = forecast(ws, ws.query());
  ASSERT_TRUE(f.runs);
  EXPECT_EQ(f.of(A2).position, 1);
  EXPECT_EQ(f.of(A1).position, 2);
  EXPECT_EQ(f.of(Q1).position, 3);
  EXPECT_EQ(f.of(Q2).position, 4);
  EXPECT_EQ(f.of(Q3).position, 5);
  EXPECT_EQ(f.of(FlowHistory::finishedID(1)).position, std::nullopt);

  // A1 has run 3.5 h; the finished tasks that ran longer took 4 ... 10 h:
  // the 50th and 85th nearest ranks of those seven are 7 h and 9 h.
  const Date a1 = FlowHistory::now - 3.5 * hour;
  EXPECT_EQ(f.of(A1).forecast, TimelineForecast(a1, a1 + 7 * hour, a1 + 9 * hour, false, std::nullopt));
  // A2 has run 20 h, longer than any finished task took.
  EXPECT_EQ(f.of(A2).forecast, TimelineForecast(FlowHistory::now - 20 * hour, FlowHistory::now,
                                                FlowHistory::now, true, std::nullopt));
  // Position p is reached on day p; the start leads by the median cycle time
  // of 5 h (never before now).
  for (auto [id, p] : {std::pair{Q1, 3}, std::pair{Q2, 4}, std::pair{Q3, 5}}) {
    const Date finish = FlowHistory::today + p * day;
    EXPECT_EQ(f.of(id).forecast, TimelineForecast(finish - 5 * hour, finish, finish, false, p)) << p;
  }
}

TEST(TimelineForecasts, ALowerCaseIdentifierFindsItsPlaceInTheWorkOrder) {
  FlowHistory ws;
  const GraphID lower("0000000a-0000-4000-8000-00000000abcd");
  ws.addQueued(lower);
  const Forecasted f = forecast(ws, ws.query());
  EXPECT_EQ(f.of(lower).position, 1);
  const Date finish = FlowHistory::today + day;
  EXPECT_EQ(f.of(lower).forecast, TimelineForecast(finish - 5 * hour, finish, finish, false, 1));
}

TEST(TimelineForecasts, NineFinishedTasksGivePositionsButNoForecasts) {
  FlowHistory ws(9);
  addOpenWork(ws);
  const Forecasted f = forecast(ws, ws.query());
  EXPECT_FALSE(f.runs);
  EXPECT_EQ(f.of(A2).position, 1);
  EXPECT_EQ(f.of(Q3).position, 5);
  for (const TimelineBuilder::Entry& entry : f.entries) EXPECT_FALSE(entry.forecast) << entry.node.id;
}

TEST(TimelineForecasts, NoOpenWorkMakesNoTable) {
  FlowHistory ws;
  EXPECT_FALSE(forecast(ws, ws.query()).runs);
}

TEST(TimelineForecasts, WithoutTrialsOnlyTasksInProgressAreForecast) {
  FlowHistory ws;
  addOpenWork(ws);
  const Forecasted f = forecast(ws, ws.query(Markup::mainBoard, 7, 0));
  EXPECT_FALSE(f.runs);
  EXPECT_TRUE(f.of(A1).forecast);
  EXPECT_TRUE(f.of(A2).forecast);
  EXPECT_FALSE(f.of(Q1).forecast);
}

TEST(TimelineForecasts, TasksWithTimeEventsAndDoneTasksGetNone) {
  FlowHistory ws;
  ws.addQueued(Q1, {{"_planStart", JSONValue("2023-11-26T09:00:00Z")}});
  ws.addEvent(Q2, {{"startAt", JSONValue("2023-11-26T09:00:00Z")}});  // a point
  ws.addEvent(Q3);                                                     // no time at all
  ws.addQueued(A1);
  const Forecasted f = forecast(ws, ws.query());
  ASSERT_TRUE(f.runs);
  EXPECT_FALSE(f.of(Q1).forecast);
  EXPECT_FALSE(f.of(Q2).forecast);
  EXPECT_FALSE(f.of(Q3).forecast);
  EXPECT_FALSE(f.of(FlowHistory::finishedID(1)).forecast);
  EXPECT_EQ(f.of(A1).position, 4);
  EXPECT_TRUE(f.of(A1).forecast);
}

TEST(TimelineForecasts, TheSeedMovesOnlyQueuedForecastsAndRepeatsExactly) {
  FlowHistory ws(10, 5);  // daily samples of 1 and 2: the draws matter
  addOpenWork(ws);
  const Forecasted a = forecast(ws, ws.query(Markup::mainBoard, 1));
  const Forecasted b = forecast(ws, ws.query(Markup::mainBoard, 1));
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) EXPECT_EQ(a.entries[i].forecast, b.entries[i].forecast);
  EXPECT_EQ(*a.runs, *b.runs);
  const Forecasted other = forecast(ws, ws.query(Markup::mainBoard, 99, 77));
  EXPECT_EQ(other.of(A1).forecast, a.of(A1).forecast);
  EXPECT_EQ(other.of(A2).forecast, a.of(A2).forecast);
}

TEST(TimelineForecasts, TargetFollowsTheFirstEdgeOfTheGivenRelations) {
  FlowHistory ws;
  ws.addProject(GraphID("p1"));
  ws.addPerson(GraphID("ann"));
  ws.addQueued(Q1);
  ws.addQueued(Q2);
  ws.refer(Q1, "assignee", GraphID("ann"), "person");
  ws.refer(Q1, "project", GraphID("p1"), "project");
  const OvraGraph view = ws.view();
  TimelineBuilder builder(view, ws.query(), view.board(Markup::mainBoard), MomentParser(TimeZone::utc()));
  const TimelineBuilder::ReferenceRelations references = builder.referenceRelations();
  EXPECT_EQ(builder.target(Q1, &references.at("project")), GraphID("p1"));
  TimelineBuilder::RelationSet both = references.at("project");
  both.insert(references.at("assignee").begin(), references.at("assignee").end());
  EXPECT_EQ(builder.target(Q1, &both), GraphID("ann"));
  EXPECT_EQ(builder.target(Q2, &both), std::nullopt);
  EXPECT_EQ(builder.target(Q1, nullptr), std::nullopt);
  EXPECT_FALSE(references.contains("tasks"));  // containments are no references
  // Without budgets a number of calendar days is that many days of work.
  EXPECT_EQ(builder.flowDays(5, {GraphID("zone")}), 5);
  EXPECT_TRUE(builder.cumulative({GraphID("zone")}, 10, 3).empty());
}

TEST(TimelineForecasts, BudgetWindowsStretchWorkDaysIntoCalendarDays) {
  FlowHistory ws;
  ws.addBudgetWindow(GraphID("half"), "09:00", "13:30");  // half of Working Hours 09:00-18:00
  addOpenWork(ws);
  const OvraGraph view = ws.view();
  TimelineBuilder builder(view, ws.query(), view.board(Markup::mainBoard), MomentParser(TimeZone::utc()));
  builder.readBudgets();
  ASSERT_TRUE(builder.budgets);
  EXPECT_EQ(builder.budgetZones(Q1), TimelineBuilder::ZoneSet{GraphID("half")});
  const TimelineModel model = builder.build();
  // Half a day of work a day, counted from yesterday: the share sums are
  // 0.5, 1, 1.5, ... so position p (p work days) needs index 2p - 1.
  const TimelineRow& row = model.rows.at(0);
  for (auto [id, p] : {std::pair{Q1, 3}, std::pair{Q2, 4}}) {
    const Date finish = FlowHistory::today + (2 * p - 1) * day;
    std::optional<TimelineForecast> forecast;
    for (const TimelineTask& task : row.tasks)
      if (task.id == id) forecast = task.forecast;
    EXPECT_EQ(forecast, TimelineForecast(finish - 5 * hour, finish, finish, false, p)) << p;
  }
  // Within five days the sums are read at index 5: six half days from
  // yesterday on, 3.0.
  EXPECT_EQ(builder.flowDays(5, {GraphID("half")}), 3);
}

TEST(TimelineForecasts, AFullWindowCountsYesterdayAndAClosedOneGivesNoForecast) {
  FlowHistory ws;
  ws.addBudgetWindow(GraphID("full"), "09:00", "18:00");
  ws.addQueued(Q1);
  TimelineBuilder builder(ws.view(), ws.query(), ws.view().board(Markup::mainBoard), MomentParser(TimeZone::utc()));
  builder.readBudgets();
  EXPECT_EQ(builder.flowDays(5, {GraphID("full")}), 6);
  EXPECT_EQ(builder.flowDays(5, {}), 5);

  FlowHistory night;
  night.addBudgetWindow(GraphID("night"), "20:00", "22:00");  // outside Working Hours
  night.addQueued(Q1);
  const Forecasted f = forecast(night, night.query());
  ASSERT_TRUE(f.runs);
  EXPECT_EQ(f.of(Q1).budget, TimelineBuilder::ZoneSet{GraphID("night")});
  EXPECT_FALSE(f.of(Q1).forecast);
}

}  // namespace
}  // namespace ovra
