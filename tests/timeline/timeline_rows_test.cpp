// Rows of a build: which rows exist and in which order, the marks drawn
// inside the interval, due dates, and the row summaries with and without a
// forecast table.
#include <gtest/gtest.h>

#include <vector>

#include "board/ovra_graph_board.h"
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

const GraphID A = taskID(1), B = taskID(2), C = taskID(3);
const GraphID P1("p1"), P2("p2");

TimelineModel build(const TimelineWorkspace& ws, TimelineGrouping grouping, Date now,
                    std::optional<GraphID> project = std::nullopt,
                    DateInterval interval = span("2025-03-01T00:00:00Z", "2025-03-08T00:00:00Z")) {
  TimelineQuery query(Markup::root, interval, grouping, std::move(project), TimelineScale::week, now,
                      Calendar(TimeZone::utc()), 200, 3, Rhythm::standard());
  const OvraGraph view = ws.view();
  return TimelineBuilder(view, query, view.board(query.scope), MomentParser(TimeZone::utc())).build();
}

std::vector<TimelineRow::Key> keysOf(const TimelineModel& model) {
  std::vector<TimelineRow::Key> keys;
  for (const TimelineRow& row : model.rows) keys.push_back(row.key);
  return keys;
}

std::vector<GraphID> idsOf(const std::vector<TimelineTask>& tasks) {
  std::vector<GraphID> ids;
  for (const TimelineTask& task : tasks) ids.push_back(task.id);
  return ids;
}

const Date kNow = utc("2025-03-03T12:00:00Z");
JSONValue at(const char* text) { return JSONValue(text); }

class ProjectRows : public ::testing::Test {
 protected:
  ProjectRows() {
    ws.addProject(P1, {{"dueAt", at("2025-03-05")}, {"color", at("teal")}});
    ws.addProject(P2);
    ws.addTask(A, {{"_planStart", at("2025-03-02T09:00:00Z")}, {"_planEnd", at("2025-03-06T09:00:00Z")}});
    ws.addTask(B);
    ws.addTask(C, {{"_planStart", at("2025-03-02T09:00:00Z")}});
    ws.refer(A, "project", P1, "project");
    ws.refer(B, "project", P1, "project");
  }
  TimelineWorkspace ws;
};

TEST_F(ProjectRows, CandidatesFirstThenTheRowWithoutAGroup) {
  const TimelineModel model = build(ws, TimelineGrouping::project, kNow);
  // P2 has no marks and no due date: no row. C belongs to no project.
  ASSERT_EQ(keysOf(model), (std::vector{TimelineRow::Key::group(P1), TimelineRow::Key::none()}));
  const TimelineRow& p1 = model.rows[0];
  EXPECT_EQ(p1.title, "Project p1");
  EXPECT_EQ(p1.color, "teal");
  EXPECT_EQ(idsOf(p1.tasks), std::vector<GraphID>{A});
  EXPECT_EQ(idsOf(p1.pending), std::vector<GraphID>{B});
  // A day "dueAt" is due at the start of the next day.
  ASSERT_EQ(p1.milestones.size(), 1u);
  EXPECT_EQ(p1.milestones[0], (TimelineMilestone{"p1#due", P1, TimelineMilestone::Kind::due,
                                                 utc("2025-03-06T00:00:00Z"), "Project p1"}));
  EXPECT_EQ(p1.summary.due, utc("2025-03-06T00:00:00Z"));
  EXPECT_EQ(p1.summary.remaining, 2);
  EXPECT_EQ(p1.summary.planEnd, utc("2025-03-06T09:00:00Z"));
  EXPECT_TRUE(p1.summary.planIsLate());
  EXPECT_FALSE(p1.summary.chance);  // no forecast table: little data
  const TimelineRow& none = model.rows[1];
  EXPECT_EQ(none.title, "");
  EXPECT_EQ(none.color, std::nullopt);
  EXPECT_EQ(idsOf(none.tasks), std::vector<GraphID>{C});
  EXPECT_EQ(none.summary.due, std::nullopt);
}

TEST_F(ProjectRows, ADueDateAloneMakesARowAndTheQueryProjectAlwaysHasOne) {
  ws.patch(P2, {{"dueAt", at("2025-03-04")}});
  EXPECT_EQ(keysOf(build(ws, TimelineGrouping::project, kNow)),
            (std::vector{TimelineRow::Key::group(P1), TimelineRow::Key::group(P2), TimelineRow::Key::none()}));
  ws.patch(P2, {{"dueAt", at("2025-04-04")}});  // outside the interval
  const TimelineModel only = build(ws, TimelineGrouping::project, kNow, P2);
  ASSERT_EQ(keysOf(only), std::vector{TimelineRow::Key::group(P2)});
  EXPECT_TRUE(only.rows[0].milestones.empty());
  EXPECT_EQ(only.rows[0].summary.remaining, 0);
}

TEST(TimelineRows, SpaceAndAssigneeGroupingsAndBoardsWithoutSpace) {
  TimelineWorkspace ws;
  ws.addBoard("b2", "space:two");
  ws.addPerson(GraphID("ann"));
  ws.addTask(A, {{"_planStart", at("2025-03-02T09:00:00Z")}});
  ws.addTask(B, {{"_planStart", at("2025-03-02T08:00:00Z")}}, "b2");
  ws.refer(B, "assignee", GraphID("ann"), "person");
  EXPECT_EQ(keysOf(build(ws, TimelineGrouping::space, kNow)),
            (std::vector{TimelineRow::Key::group(Markup::mainSpace), TimelineRow::Key::group(GraphID("space:two"))}));
  const TimelineModel people = build(ws, TimelineGrouping::assignee, kNow);
  ASSERT_EQ(keysOf(people), (std::vector{TimelineRow::Key::group(GraphID("ann")), TimelineRow::Key::none()}));
  EXPECT_EQ(idsOf(people.rows[0].tasks), std::vector<GraphID>{B});
  EXPECT_EQ(idsOf(people.rows[1].tasks), std::vector<GraphID>{A});
}

TEST(TimelineRows, MarksInsideTheIntervalBothEndsIncluded) {
  TimelineWorkspace ws;
  const DateInterval week = span("2025-03-01T00:00:00Z", "2025-03-08T00:00:00Z");
  // Plans that end exactly at the start, start exactly at the end, or miss.
  ws.addTask(A, {{"_planStart", at("2025-02-28T23:00:00Z")}, {"_planEnd", at("2025-03-01T00:00:00Z")}});
  ws.addTask(B, {{"_planStart", at("2025-03-08T00:00:00Z")}});
  ws.addTask(C, {{"_planStart", at("2025-02-27T00:00:00Z")}});
  const TimelineModel model = build(ws, TimelineGrouping::board, kNow, std::nullopt, week);
  ASSERT_EQ(model.rows.size(), 1u);
  EXPECT_EQ(idsOf(model.rows[0].tasks), (std::vector<GraphID>{A, B}));
  EXPECT_EQ(idsOf(model.rows[0].pending), std::vector<GraphID>{C});
  EXPECT_EQ(model.rows[0].bars[0].id, A.rawValue() + "#plan");
}

TEST(TimelineRows, StagePeriodsDoneMarksAndTheirOrder) {
  TimelineWorkspace ws;
  const Date start = utc("2025-03-02T09:00:00Z");
  ws.performAt(TimelineWorkspace::taskChanges(A, {{"stage", at("active")}}), start);
  ws.performAt({GraphChange::nodePatched(A, {{"stage", at("waiting")}})}, start + 3600);
  ws.performAt({GraphChange::nodePatched(A, {{"stage", at("done")}})}, start + 7200);
  ws.performAt(TimelineWorkspace::taskChanges(B, {{"stage", at("active")}}), start);
  // An open period that begins after now is drawn without length.
  const Date before = start - 3600;
  const TimelineModel model = build(ws, TimelineGrouping::board, before);
  const TimelineRow& row = model.rows.at(0);
  const std::vector<TimelineBar> a = row.barsOf(A);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], TimelineBar(A.rawValue() + "#fact0", A, TimelineBar::Kind::active, start, start + 3600, false, {}));
  EXPECT_EQ(a[1], TimelineBar(A.rawValue() + "#fact1", A, TimelineBar::Kind::waiting, start + 3600, start + 7200,
                              false, {}));
  EXPECT_EQ(row.barsOf(B), std::vector{TimelineBar(B.rawValue() + "#fact0", B, TimelineBar::Kind::active, start,
                                                   start, true, {})});
  ASSERT_EQ(row.milestones.size(), 1u);
  EXPECT_EQ(row.milestones[0], (TimelineMilestone{A.rawValue() + "#done", A, TimelineMilestone::Kind::done,
                                                  start + 7200, "Task 000001"}));
  // Equal first marks keep entry order; a done task with blockers has none.
  EXPECT_EQ(idsOf(row.tasks), (std::vector<GraphID>{A, B}));
  ws.wait(A, B);
  const TimelineModel after = build(ws, TimelineGrouping::board, before);
  EXPECT_TRUE(after.rows.at(0).tasks[0].blockers.empty());
  ws.addTask(C);
  ws.wait(B, C);
  EXPECT_EQ(build(ws, TimelineGrouping::board, before).rows.at(0).tasks[1].blockers, std::vector<GraphID>{C});
}

// With the flow history every trial finishes position p on day p: the
// queued tasks at positions 1 and 2 are done within two days.
class RowSummary : public ::testing::Test {
 protected:
  RowSummary() {
    ws.addQueued(A);
    ws.addQueued(B);
    ws.addProject(P1);
    ws.refer(A, "project", P1, "project");
    ws.refer(B, "project", P1, "project");
  }
  TimelineSummary summary(const char* due) {
    ws.patch(P1, {{"dueAt", at(due)}});
    TimelineQuery query = ws.query();
    query.grouping = TimelineGrouping::project;
    const OvraGraph view = ws.view();
    TimelineModel model = TimelineBuilder(view, query, view.board(query.scope), MomentParser(TimeZone::utc())).build();
    return model.rows.at(0).summary;
  }
  FlowHistory ws;
};

TEST_F(RowSummary, FinishDatesAndTheChanceOfTheDueDate) {
  // Today is 2023-11-25; the due day 2023-11-26 ends at the start of 11-27,
  // two days ahead: position 2 is reached then in every trial.
  const TimelineSummary onTime = summary("2023-11-26");
  EXPECT_EQ(onTime.remaining, 2);
  EXPECT_EQ(onTime.p50, FlowHistory::today + 2 * FlowHistory::day);
  EXPECT_EQ(onTime.p85, FlowHistory::today + 2 * FlowHistory::day);
  EXPECT_EQ(onTime.chance, 1.0);
  EXPECT_EQ(summary("2023-11-25").chance, 0.0);  // one day ahead
  EXPECT_EQ(summary("2023-11-20").chance, 0.0);  // due before now
  // All done: nothing remains and the due date is met (another queued task
  // keeps the forecast table).
  ws.addQueued(C);
  ws.patch(A, {{"stage", at("done")}});
  ws.patch(B, {{"stage", at("done")}});
  const TimelineSummary done = summary("2023-11-20");
  EXPECT_EQ(done.remaining, 0);
  EXPECT_EQ(done.chance, 1.0);
}

}  // namespace
}  // namespace ovra
