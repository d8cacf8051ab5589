// The build of a timeline: entries read from task and event values, the
// scope's tasks, dependencies and their violations, unscheduled tasks, and
// one model from one query.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "board/ovra_graph_board.h"
#include "timeline/timeline.h"
#include "timeline/timeline_builder.h"
#include "timeline_fixture.h"
#include "timeline_flow_history.h"

namespace ovra {
namespace {

using testing::taskID;
using timeline_test::FlowHistory;
using timeline_test::span;
using timeline_test::TimelineWorkspace;
using timeline_test::utc;
using Entry = TimelineBuilder::Entry;

const GraphID A = taskID(1), B = taskID(2), C = taskID(3), D = taskID(4);
constexpr Date kNow = 1740830400;  // 2025-03-01T12:00:00Z

// The window surrounds kNow, and days are cut in UTC, so expected dates do not depend on the
// machine's zone. Tests that need another grouping or interval overwrite those fields on the
// returned query.
TimelineQuery queryOf(const GraphID& scope, Date now = kNow, std::optional<GraphID> project = std::nullopt) {
  return TimelineQuery(scope, span("2025-02-20T00:00:00Z", "2025-03-20T00:00:00Z"), TimelineGrouping::board,
                       std::move(project), TimelineScale::week, now, Calendar(TimeZone::utc()), 200, 3,
                       Rhythm::standard());
}

TimelineBuilder builderOf(const OvraGraph& view, const TimelineQuery& query) {
  return TimelineBuilder(view, query, view.board(query.scope), MomentParser(TimeZone::utc()));
}

// The temporary view lives until the end of this full expression, so build() runs while it still
// exists. Splitting the line would need a named view that outlives the builder.
TimelineModel build(const TimelineWorkspace& ws, const TimelineQuery& query) {
  return builderOf(ws.view(), query).build();
}

// At most one of plan and point is set in a case: a plan is a stretch of time, a point a single
// moment. When both are empty, the values give no usable time.
struct TimeCase {
  const char* name;
  bool isEvent;
  JSONObject values;
  std::optional<DateInterval> plan;
  std::optional<Date> point;
};

class EntryTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EntryTime, ReadsPlanOrPoint) {
  const TimeCase& c = GetParam();
  // The node is read as given (an all-day event's day texts would not pass
  // the event schema's check on perform, yet stored data may hold them).
  TimelineWorkspace ws;
  // The node is built on its own and not added to the workspace, so its time must come from the
  // values passed in.
  const Node node(A, Meta::typeID(c.isEvent ? "event" : "task"), c.values, kNow);
  const OvraGraph view = ws.view();
  const TimelineBuilder builder = builderOf(view, queryOf(Markup::mainBoard));
  const Entry entry = builder.entry(node, Markup::mainBoard, builder.referenceRelations());
  EXPECT_EQ(entry.isEvent, c.isEvent);
  EXPECT_EQ(entry.plan, c.plan);
  EXPECT_EQ(entry.point, c.point);
  // Reading an entry fills in just the time here; position, forecast and budget stay empty for
  // this node.
  EXPECT_EQ(entry.position, std::nullopt);
  EXPECT_EQ(entry.forecast, std::nullopt);
  EXPECT_TRUE(entry.budget.empty());
}

const JSONValue nine("2025-03-01T09:00:00Z"), ten("2025-03-01T10:00:00Z"), eight("2025-03-01T08:00:00Z");

// A task needs a start: with 09:00 and an end that is missing, equal or earlier, the plan becomes
// 09:00 to 10:00, while an end alone gives nothing. For events a day text covers the whole day and
// the end day is included, so 1 to 3 March ends at midnight on 4 March. An event at a moment
// without a later end is a point. The plan keys of tasks are ignored on events.
INSTANTIATE_TEST_SUITE_P(
    Values, EntryTime,
    ::testing::Values(
        TimeCase{"TaskPlan", false, {{"_planStart", nine}, {"_planEnd", ten}}, span("2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z"), {}},
        TimeCase{"TaskStartOnlyIsOneHour", false, {{"_planStart", nine}}, span("2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z"), {}},
        TimeCase{"TaskEndBeforeStartIsOneHour", false, {{"_planStart", nine}, {"_planEnd", eight}},
                 span("2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z"), {}},
        TimeCase{"TaskEndEqualStartIsOneHour", false, {{"_planStart", nine}, {"_planEnd", nine}},
                 span("2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z"), {}},
        TimeCase{"TaskEndOnly", false, {{"_planEnd", ten}}, {}, {}},
        TimeCase{"TaskUnreadable", false, {{"_planStart", JSONValue("soon")}}, {}, {}},
        TimeCase{"EventDay", true, {{"startAt", JSONValue("2025-03-01")}}, span("2025-03-01T00:00:00Z", "2025-03-02T00:00:00Z"), {}},
        TimeCase{"EventThreeDays", true, {{"startAt", JSONValue("2025-03-01")}, {"endAt", JSONValue("2025-03-03")}},
                 span("2025-03-01T00:00:00Z", "2025-03-04T00:00:00Z"), {}},
        TimeCase{"EventMomentIsPoint", true, {{"startAt", nine}}, {}, utc("2025-03-01T09:00:00Z")},
        TimeCase{"EventEndNotAfterIsPoint", true, {{"startAt", nine}, {"endAt", nine}}, {}, utc("2025-03-01T09:00:00Z")},
        TimeCase{"EventSpan", true, {{"startAt", nine}, {"endAt", ten}}, span("2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z"), {}},
        TimeCase{"EventWithPlanKeysHasNoTime", true, {{"_planStart", nine}}, {}, {}}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(TimelineBuild, ATaskOnTwoBoardsIsOneEntryOfTheFirstBoard) {
  TimelineWorkspace ws;
  ws.addBoard("b2");
  ws.addTask(A, {{"_planStart", nine}}, "b2");
  // A second board now holds the same task. Its edge is added after the one for b2, yet the main
  // board is expected, so the choice does not follow the order in which the edges were made.
  ws.perform({GraphChange::edgeCreated(GraphID("also"), testing::relation("board", "tasks", "task"), Markup::mainBoard, A, {})});
  const TimelineModel model = build(ws, queryOf(Markup::root));
  // Tasks are gathered over all rows, so a copy under the other board would be noticed too.
  std::vector<const TimelineTask*> seen;
  for (const TimelineRow& row : model.rows)
    for (const TimelineTask& task : row.tasks) seen.push_back(&task);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]->board, Markup::mainBoard);
  EXPECT_EQ(model.rows[0].key, TimelineRow::Key::group(Markup::mainBoard));
}

// A and B on the main board, C on b2, D on a board of another space.
class Dependencies : public ::testing::Test {
 protected:
  // The times are picked to meet at their edges. A has no end and takes the hour 09:00 to 10:00, B
  // runs 11:00 to 13:00, D takes 10:00 to 11:00 and C has no time at all.
  Dependencies() {
    ws.addBoard("b2");
    ws.addBoard("far", "space:far");
    ws.addTask(A, {{"_planStart", JSONValue("2025-03-01T09:00:00Z")}});
    ws.addTask(B, {{"_planStart", JSONValue("2025-03-01T11:00:00Z")}, {"_planEnd", JSONValue("2025-03-01T13:00:00Z")}});
    ws.addTask(C, {}, "b2");
    ws.addTask(D, {{"_planStart", JSONValue("2025-03-01T10:00:00Z")}}, "far");
  }
  // Builds afresh from the workspace on each call, so a model fetched before a change keeps the
  // old state.
  TimelineModel model(const GraphID& scope, Date now = kNow) { return build(ws, queryOf(scope, now)); }

  TimelineWorkspace ws;
};

TEST_F(Dependencies, KeptWhenEitherEndIsInScopeAndBrokenByPlansAndFacts) {
  ws.wait(A, B);  // A starts 09:00, B ends 13:00: broken by plan
  ws.wait(C, D);  // both outside the main board
  ws.wait(B, D);  // B starts 11:00 after D's hour 10:00-11:00
  ws.wait(A, D);  // A starts 09:00 before D ends at 11:00 (entry without board)
  const TimelineModel main = model(Markup::mainBoard);
  // C waiting for D is the one left out, since neither end is on the main board. The rest keep the
  // order in which the waits were added.
  ASSERT_EQ(main.dependencies.size(), 3u);
  EXPECT_EQ(main.dependencies[0].id, TimelineDependency::edgeID(A, B));
  EXPECT_EQ(main.dependencies[1].id, TimelineDependency::edgeID(B, D));
  EXPECT_EQ(main.dependencies[2].id, TimelineDependency::edgeID(A, D));
  // B starts at 11:00, exactly when D ends, and is not listed: a start equal to the blocker's end
  // keeps the dependency. A starts at 09:00, before both 13:00 and 11:00, so it breaks twice.
  EXPECT_EQ(main.violations,
            (std::vector{TimelineViolation{TimelineDependency::edgeID(A, B), A, B, utc("2025-03-01T09:00:00Z"),
                                           utc("2025-03-01T13:00:00Z"), TimelineViolation::Basis::plan},
                         TimelineViolation{TimelineDependency::edgeID(A, D), A, D, utc("2025-03-01T09:00:00Z"),
                                           utc("2025-03-01T11:00:00Z"), TimelineViolation::Basis::plan}}));

  // Once B is done, its finishing moment is compared.
  ws.performAt({GraphChange::nodePatched(B, {{"stage", JSONValue("done")}})}, utc("2025-03-01T08:00:00Z"));
  const TimelineModel done = model(Markup::mainBoard);
  ASSERT_EQ(done.violations.size(), 1u);  // finished 08:00, before A starts
  EXPECT_EQ(done.violations[0].blocker, D);
  // Reopening and finishing again moves B's finish from 08:00 to 09:30. The later finish counts,
  // which is after A's start at 09:00, so the dependency is broken again, this time on the basis
  // of a fact.
  ws.performAt({GraphChange::nodePatched(B, {{"stage", JSONValue("active")}})}, utc("2025-03-01T08:30:00Z"));
  ws.performAt({GraphChange::nodePatched(B, {{"stage", JSONValue("done")}})}, utc("2025-03-01T09:30:00Z"));
  const TimelineModel late = model(Markup::mainBoard);
  ASSERT_EQ(late.violations.size(), 2u);
  EXPECT_EQ(late.violations[0].blockerEnd, utc("2025-03-01T09:30:00Z"));
  EXPECT_EQ(late.violations[0].basis, TimelineViolation::Basis::fact);
}

// With now at 10:00, A's start at 09:00 lies before C's assumed end and breaks, while B's at 11:00
// does not. The waits between A and C also form a cycle, which must not disturb the check.
TEST_F(Dependencies, ABlockerWithoutTimeEndsNowAndDoneOrUntimedWaitersAreNeverBroken) {
  ws.wait(A, C);  // C has no time: it ends now
  ws.wait(B, C);
  ws.wait(C, A);  // C has no start: never broken
  // This local moment hides the JSON value of the same name declared above.
  const Date nine = utc("2025-03-01T09:00:00Z");
  const TimelineModel beforeNow = model(Markup::root, utc("2025-03-01T10:00:00Z"));
  ASSERT_EQ(beforeNow.violations.size(), 1u);
  EXPECT_EQ(beforeNow.violations[0], (TimelineViolation{TimelineDependency::edgeID(A, C), A, C, nine,
                                                        utc("2025-03-01T10:00:00Z"), TimelineViolation::Basis::forecast}));
  // Now equals A's start here, so C's assumed end is not later than it and nothing breaks.
  EXPECT_TRUE(model(Markup::root, nine).violations.empty());  // A starts exactly now
  // The same now of 10:00 broke A before; being done is what clears it.
  ws.patch(A, {{"stage", JSONValue("done")}});
  EXPECT_TRUE(model(Markup::root, utc("2025-03-01T10:00:00Z")).violations.empty());
}

// C and D lie outside the project but on the same board. They show which parts of the model follow
// the project filter and which follow the whole scope.
TEST(TimelineBuild, AProjectNarrowsRowsAndUnscheduledButNotDependenciesOrLoad) {
  TimelineWorkspace ws;
  ws.addProject(GraphID("p1"));
  ws.addTask(A, {{"_planStart", nine}});
  ws.addTask(B);
  ws.addTask(C, {{"_planStart", nine}});
  ws.addTask(D);
  ws.refer(A, "project", GraphID("p1"), "project");
  ws.refer(B, "project", GraphID("p1"), "project");
  ws.wait(C, D);
  TimelineQuery query = queryOf(Markup::mainBoard, kNow, GraphID("p1"));
  query.grouping = TimelineGrouping::project;
  const TimelineModel model = build(ws, query);
  ASSERT_EQ(model.rows.size(), 1u);
  EXPECT_EQ(model.rows[0].key, TimelineRow::Key::group(GraphID("p1")));
  ASSERT_EQ(model.rows[0].tasks.size(), 1u);
  EXPECT_EQ(model.rows[0].tasks[0].id, A);
  // D has no plan either, but it is missing here because it does not belong to the project.
  EXPECT_EQ(model.unscheduled, std::vector<GraphID>{B});
  // The kept dependency joins C and D, neither of which has a row in this model.
  EXPECT_EQ(model.dependencies.size(), 1u);
  const auto covers = [&](const GraphID& id) {
    for (const TimelineLoad::Bucket& bucket : model.load.buckets)
      if (std::find(bucket.tasks.begin(), bucket.tasks.end(), id) != bucket.tasks.end()) return true;
    return false;
  };
  // C has no row but still takes up time on the board, so the load must count it.
  EXPECT_TRUE(covers(C));
}

TEST(TimelineBuild, UnscheduledComeInWorkOrderThenInShownOrder) {
  // Work order: U3 in progress first, then the queue U1, U2 (ranked ahead of
  // the others by their creation); U4 is done.
  TimelineWorkspace ws;
  // The last id is not in UUID form. That task is still reported, but behind the tasks that have a
  // place in the work order.
  const GraphID U1 = taskID(11), U2 = taskID(12), U3 = taskID(13), U4 = taskID(14), X = GraphID("not-a-uuid");
  ws.addTask(U1);
  ws.addTask(U2);
  ws.addTask(U3);
  ws.addTask(U4, {{"stage", JSONValue("done")}});
  ws.addTask(X, {{"title", JSONValue("X")}});
  // U3 was added third and would follow U2 in the queue; becoming active moves it to the front.
  ws.patch(U3, {{"stage", JSONValue("active")}});
  const TimelineModel model = build(ws, queryOf(Markup::mainBoard));
  EXPECT_EQ(model.unscheduled, (std::vector<GraphID>{U3, U1, U2, X}));
  EXPECT_TRUE(model.hasLittleData);
}

TEST(TimelineBuild, SameQuerySameModelAndLittleDataDropsForecastFigures) {
  FlowHistory ws;
  ws.addProject(GraphID("p1"), {{"dueAt", JSONValue("2023-12-20")}});
  for (int n = 1; n <= 4; ++n) {
    ws.addQueued(taskID(n));
    ws.refer(taskID(n), "project", GraphID("p1"), "project");
  }
  TimelineQuery query = ws.query();
  query.grouping = TimelineGrouping::project;
  // Two separate builds must agree, forecast figures included, so a forecast may not vary from
  // call to call. Comparing part by part shows which one differs.
  const TimelineModel first = timeline(ws.view(), query);
  const TimelineModel second = timeline(ws.view(), query);
  EXPECT_EQ(first.rows, second.rows);
  EXPECT_EQ(first.dependencies, second.dependencies);
  EXPECT_EQ(first.violations, second.violations);
  EXPECT_EQ(first.load, second.load);
  EXPECT_EQ(first.unscheduled, second.unscheduled);
  EXPECT_FALSE(first.hasLittleData);
  ASSERT_FALSE(first.rows.empty());
  // These check that the figures are present, not what they are.
  EXPECT_TRUE(first.rows[0].summary.p50);
  EXPECT_TRUE(first.rows[0].summary.chance);

  FlowHistory thin(9);
  thin.addProject(GraphID("p1"), {{"dueAt", JSONValue("2023-12-20")}});
  thin.addQueued(taskID(1));
  thin.refer(taskID(1), "project", GraphID("p1"), "project");
  // The query from the fuller history is reused, so scope, window and now are equal and the
  // difference comes from the workspace.
  const TimelineModel little = timeline(thin.view(), query);
  EXPECT_TRUE(little.hasLittleData);
  // The project keeps its row when data is short; what goes is the forecast bars, p50 and chance.
  ASSERT_FALSE(little.rows.empty());
  EXPECT_EQ(little.rows[0].key, TimelineRow::Key::group(GraphID("p1")));
  EXPECT_FALSE(little.rows[0].summary.p50);
  EXPECT_FALSE(little.rows[0].summary.chance);
  for (const TimelineBar& bar : little.rows[0].bars) EXPECT_NE(bar.kind, TimelineBar::Kind::forecast);
}

TEST(TimelineBuild, OddValuesAndOddQueriesNeverFailTheBuild) {
  TimelineWorkspace ws;
  ws.addProject(GraphID("p1"));
  ws.addTask(A);
  // Stored states the planners never write, applied without checks.
  Graph odd = ws.graph();
  // The odd changes are stamped a minute after the workspace's current time, so they follow its
  // existing history.
  const Date at = ws.now() + 60;
  const GraphID waitsFor = OvraGraph(odd).dependencyRelation()->id;
  // The changes put a number and a boolean where the task expects texts, a word where a due date
  // belongs, a text in place of the board's limits, and a wait whose blocker is a project instead
  // of a task.
  for (const GraphChange& change :
       {GraphChange::nodePatched(A, {{"stage", JSONValue(4)}, {"_planStart", JSONValue(true)}}),
        GraphChange::nodePatched(GraphID("p1"), {{"dueAt", JSONValue("someday")}}),
        GraphChange::nodePatched(Markup::mainBoard, {{"_limits", JSONValue("many")}}),
        GraphChange::edgeCreated(GraphID("odd-wait"), waitsFor, A, GraphID("p1"), {})}) {
    odd.apply(GraphEvent(at, change));
  }
  const OvraGraph view(odd);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (TimelineGrouping grouping : timelineGrouping::allCases) {
    // One ordinary pair is followed by NaN as now and start, an interval of infinite length from
    // minus infinity, and an infinite now with a NaN length. They are tried under every grouping,
    // together with a negative number of trials.
    for (auto [now, interval] : {std::pair{kNow, DateInterval{kNow, 7 * 86400.0}}, std::pair{nan, DateInterval{nan, 1}},
                                 std::pair{kNow, DateInterval{-inf, inf}}, std::pair{inf, DateInterval{0, nan}}}) {
      TimelineQuery query = queryOf(Markup::root, now);
      query.grouping = grouping;
      query.interval = interval;
      query.trials = -5;
      const TimelineModel model = timeline(view, query);
      // Even an endless interval must give a bounded number of buckets; without a bound, stepping
      // through it would not finish.
      EXPECT_LE(model.load.buckets.size(), 10000u);
    }
  }
  // An ordinary query on the same odd graph shows how the values are read once the query itself is
  // sound.
  const TimelineModel plain = timeline(view, queryOf(Markup::root));
  EXPECT_EQ(plain.load.boardLimits.at(Markup::mainBoard), 3);  // an unreadable "_limits" counts as 3
  EXPECT_EQ(plain.unscheduled, std::vector<GraphID>{A});       // a stage that is no text reads as queue
}

}  // namespace
}  // namespace ovra
