// Plan edits: the patches of schedule and reschedule (with the chain of
// waiting tasks), unschedule and moving a task between rows, and their
// TimelineError cases in order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graph/meta.h"
#include "model/markup.h"
#include "timeline/timeline_plan_edits.h"
#include "timeline/timeline_workspace.h"

namespace ovra {
namespace {

using testing::relation;
using testing::taskID;
using timeline_test::thrownBy;
using timeline_test::TimelineWorkspace;

// A test adds just the tasks it needs. An id it has not added, like E in the failure cases, is a
// node the graph does not know.
const GraphID A = taskID(1), B = taskID(2), C = taskID(3), D = taskID(4), E = taskID(5);
const GraphID kEvent = taskID(9);

// 2025-03-01T00:00:00Z and the hours of that day.
constexpr Date kDay = 1740787200;
// Fractions are allowed, so at(9.5) is 09:30, and hours count in UTC like the stored texts.
constexpr Date at(double hours) { return kDay + hours * 3600; }
JSONValue text(const char* s) { return JSONValue(s); }

// The expected patch of one node. Whole changes are compared, so a key written without need fails
// a test just like a missing one.
GraphChange planned(const GraphID& id, JSONObject values) { return GraphChange::nodePatched(id, std::move(values)); }

// Holds a workspace that starts fresh for each test. The edits read a view of it and return their
// changes without applying them, so several edits in one test all start from the same stored
// plans.
class PlanEdits : public ::testing::Test {
 protected:
  // A task planned from..to (texts), or unplanned when from is null.
  void addTask(const GraphID& id, const char* from = nullptr, const char* to = nullptr, const char* stage = "queue") {
    // A plan key is set only when its text is given; a task can thus have a start without an end,
    // which the chain treats in its own way.
    JSONObject values{{"stage", text(stage)}};
    if (from != nullptr) values.set("_planStart", text(from));
    if (to != nullptr) values.set("_planEnd", text(to));
    ws.addTask(id, std::move(values));
  }
  // The first task waits for the second, so a later end of the second can push the first.
  void wait(const GraphID& waiting, const GraphID& blocker) { ws.wait(waiting, blocker); }
  // Reschedules A with the chain switched on, which the last argument stands for.
  std::vector<GraphChange> rescheduleA(Date start, Date end) { return reschedule(ws.view(), A, start, end, true); }

  TimelineWorkspace ws;
};

TEST_F(PlanEdits, ScheduleWritesOnlyTheKeysWhoseTextDiffers) {
  addTask(A, "2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z");
  addTask(B, "2025-03-01T09:00:00.000Z", "2025-03-01T10:00:00Z");
  addTask(C);
  // Both texts already read as they would be written, so there is nothing to patch.
  EXPECT_TRUE(schedule(ws.view(), A, at(9), at(10)).empty());
  EXPECT_EQ(schedule(ws.view(), A, at(9), at(11)),
            std::vector{planned(A, {{"_planEnd", text("2025-03-01T11:00:00Z")}})});
  // The same moment stored with fractional seconds is rewritten whole.
  EXPECT_EQ(schedule(ws.view(), B, at(9), at(10)),
            std::vector{planned(B, {{"_planStart", text("2025-03-01T09:00:00Z")}})});
  // C has no plan yet, so both keys differ and both are written.
  EXPECT_EQ(schedule(ws.view(), C, at(9.5), at(10)),
            std::vector{planned(C, {{"_planStart", text("2025-03-01T09:30:00Z")},
                                    {"_planEnd", text("2025-03-01T10:00:00Z")}})});
}

TEST_F(PlanEdits, AnEventIsScheduledUnderItsOwnTimeKeys) {
  // The event starts without times here, so the expected patch shows both of its keys. The plan
  // keys of a task must not appear in it.
  ws.addEvent(kEvent);
  EXPECT_EQ(schedule(ws.view(), kEvent, at(9), at(10)),
            std::vector{planned(kEvent, {{"startAt", text("2025-03-01T09:00:00Z")},
                                         {"endAt", text("2025-03-01T10:00:00Z")}})});
}

TEST_F(PlanEdits, ScheduleFailsNotTaskBeforeInvalidInterval) {
  addTask(A);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An interval without length is refused just like one that runs backwards.
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(9), at(9)); }), TimelineError::invalidInterval());
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(10), at(9)); }), TimelineError::invalidInterval());
  EXPECT_EQ(thrownBy([&] { reschedule(ws.view(), A, at(10), at(9), true); }), TimelineError::invalidInterval());
  // The interval is empty as well, so this also fixes the order of the checks: the node is looked
  // at first.
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), E, at(9), at(9)); }), TimelineError::notTask(E));
  // The board exists in the graph, but being a known node is not enough.
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), Markup::mainBoard, at(9), at(10)); }),
            TimelineError::notTask(Markup::mainBoard));
  // Once removed, A is refused in the same way as an id that was never added.
  ws.perform({GraphChange::nodeRemoved(A)});
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(9), at(10)); }), TimelineError::notTask(A));
  // Moments the stored text cannot hold are refused rather than written as
  // empty or wrapped texts.
  addTask(B);
  // NaN needs a check of its own, since comparing it with the other end is false either way. The
  // last pair is finite and in order, but 1e15 seconds lies far beyond the year 9999.
  for (auto [start, end] : {std::pair{nan, at(1)}, std::pair{at(1), inf}, std::pair{-inf, at(1)},
                            std::pair{at(1), 1e15}}) {
    // The init captures copy start and end under the same names, because C++17 does not let a
    // lambda capture structured bindings directly.
    EXPECT_EQ(thrownBy([&, start = start, end = end] { schedule(ws.view(), B, start, end); }),
              TimelineError::invalidInterval());
  }
}

TEST_F(PlanEdits, AChainPushedPastTheLastWritableSecondPlansNothing) {
  // On the last evening of 9999: B fits behind A's new end, but C, waiting
  // for B, would end in the year 10000; the edit refuses as a whole.
  addTask(A, "9999-12-31T19:00:00Z", "9999-12-31T20:00:00Z");
  addTask(B, "9999-12-31T20:30:00Z", "9999-12-31T21:30:00Z");
  addTask(C, "9999-12-31T21:00:00Z", "9999-12-31T23:00:00Z");
  wait(B, A);
  wait(C, B);
  const Date nine = 253402290000;  // 9999-12-31T21:00:00Z
  // A now ends at 21:00, which moves B to 21:00-22:00. C keeps its two hours and would run from
  // 22:00 to midnight, the first second of the year 10000.
  EXPECT_EQ(thrownBy([&] { rescheduleA(nine - 3600, nine); }), TimelineError::invalidInterval());
  // Without the chain only A is planned, and its own interval can still be written.
  EXPECT_EQ(reschedule(ws.view(), A, nine - 3600, nine, false).size(), 1u);
  // Pushed only to the last second, it is written.
  EXPECT_EQ(rescheduleA(nine - 3600, nine - 1).size(), 3u);
}

TEST_F(PlanEdits, TheChainMovesWaitingTasksBehindTheNewEnd) {
  addTask(A, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  addTask(B, "2025-03-01T11:00:00Z", "2025-03-01T11:30:00Z");
  addTask(C, "2025-03-01T12:15:00Z", "2025-03-01T13:00:00Z");
  addTask(D, "2025-03-01T12:00:00Z", "2025-03-01T12:30:00Z");
  wait(B, A);
  wait(C, B);
  wait(D, A);
  // B keeps its 30 minutes and starts at A's new end. C began at 12:15, before B's new end of
  // 12:30, and moves by just those 15 minutes; its old gap to B is not kept. D starts exactly at
  // 12:00, when A ends, and stays where it is, so it has no patch.
  EXPECT_EQ(rescheduleA(at(11), at(12)),
            (std::vector{planned(A, {{"_planStart", text("2025-03-01T11:00:00Z")},
                                     {"_planEnd", text("2025-03-01T12:00:00Z")}}),
                         planned(B, {{"_planStart", text("2025-03-01T12:00:00Z")},
                                     {"_planEnd", text("2025-03-01T12:30:00Z")}}),
                         planned(C, {{"_planStart", text("2025-03-01T12:30:00Z")},
                                     {"_planEnd", text("2025-03-01T13:15:00Z")}})}));
  // Without the flag reschedule is schedule; with it the chain follows even
  // when the task's own plan stays.
  EXPECT_EQ(reschedule(ws.view(), A, at(11), at(12), false), schedule(ws.view(), A, at(11), at(12)));
  // A keeps its plan and B already starts at A's end of 11:00, so the walk finds nothing to push.
  EXPECT_EQ(reschedule(ws.view(), A, at(10), at(11), true).size(), 0u);
  // A only grows at its end, yet that pushes B to 12:00-12:30 and C to 12:30-13:15; D at 12:00
  // still fits.
  EXPECT_EQ(reschedule(ws.view(), A, at(10), at(12), true).size(), 3u);
}

TEST_F(PlanEdits, AStartWithoutEndMovesAsOneHourAndUnmovableTasksStopTheChain) {
  addTask(A, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  addTask(B, "2025-03-01T10:30:00Z");                                  // no end
  addTask(C, "2025-03-01T10:30:00Z", "2025-03-01T11:00:00Z", "done");  // done
  addTask(D);                                                           // no start
  addTask(E, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  wait(B, A);
  wait(C, A);
  wait(D, A);
  // E starts at 10:00, well before A's new end, but its only ties to A run through C and D.
  // Neither of them moves, so neither may hand the push on; a patch for E would show a walk that
  // went through them.
  wait(E, C);
  wait(E, D);
  // A keeps its start, so only its end is written. B counts as one hour long and becomes
  // 12:00-13:00, which gives it an end text it did not have before.
  EXPECT_EQ(rescheduleA(at(10), at(12)),
            (std::vector{planned(A, {{"_planEnd", text("2025-03-01T12:00:00Z")}}),
                         planned(B, {{"_planStart", text("2025-03-01T12:00:00Z")},
                                     {"_planEnd", text("2025-03-01T13:00:00Z")}})}));
}

TEST_F(PlanEdits, ATaskWaitingOnSeveralMovedTasksEndsBehindTheLatest) {
  // B waits for A and C, C waits for A, D waits for B. Walking the
  // dependencies as they move: A pushes B to 12:00 and C to 12:00-13:00, C
  // pushes B to 13:00-13:30, and D follows B's final end.
  addTask(A, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  addTask(B, "2025-03-01T11:30:00Z", "2025-03-01T12:00:00Z");
  addTask(C, "2025-03-01T11:00:00Z", "2025-03-01T12:00:00Z");
  addTask(D, "2025-03-01T12:10:00Z", "2025-03-01T12:40:00Z");
  wait(B, A);
  wait(C, A);
  // This second tie of B is what makes the visiting order matter: B is pushed by A first and again
  // once C has moved.
  wait(B, C);
  wait(D, B);
  // A moved task gets one patch with its final interval. B's stop at 12:00 does not show up, and D
  // starts at 13:30, B's last end, not at 12:30.
  EXPECT_EQ(rescheduleA(at(11), at(12)),
            (std::vector{planned(A, {{"_planStart", text("2025-03-01T11:00:00Z")},
                                     {"_planEnd", text("2025-03-01T12:00:00Z")}}),
                         planned(B, {{"_planStart", text("2025-03-01T13:00:00Z")},
                                     {"_planEnd", text("2025-03-01T13:30:00Z")}}),
                         planned(C, {{"_planStart", text("2025-03-01T12:00:00Z")},
                                     {"_planEnd", text("2025-03-01T13:00:00Z")}}),
                         planned(D, {{"_planStart", text("2025-03-01T13:30:00Z")},
                                     {"_planEnd", text("2025-03-01T14:00:00Z")}})}));
}

TEST_F(PlanEdits, AStoredCycleEndsAndTheRescheduledTaskKeepsItsInterval) {
  addTask(A, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  addTask(B, "2025-03-01T10:30:00Z", "2025-03-01T11:30:00Z");
  addTask(C, "2025-03-01T11:00:00Z", "2025-03-01T11:30:00Z");
  wait(B, A);
  wait(C, B);
  wait(B, C);  // B and C wait for each other
  // C ends at 13:30, after A's new start, so following this tie would push A as well. The interval
  // the caller asked for has to win. B and C alone would also push each other later on every
  // round, so the walk needs a bound on its visits.
  wait(A, C);  // and A waits for C
  // A pushes B to 12:00-13:00; inside the loop B is visited first and pushes
  // C to 13:00-13:30, whose visit pushes B once more to 13:30-14:30. C is not
  // visited again, and A is never moved.
  EXPECT_EQ(rescheduleA(at(11), at(12)),
            (std::vector{planned(A, {{"_planStart", text("2025-03-01T11:00:00Z")},
                                     {"_planEnd", text("2025-03-01T12:00:00Z")}}),
                         planned(B, {{"_planStart", text("2025-03-01T13:30:00Z")},
                                     {"_planEnd", text("2025-03-01T14:30:00Z")}}),
                         planned(C, {{"_planStart", text("2025-03-01T13:00:00Z")},
                                     {"_planEnd", text("2025-03-01T13:30:00Z")}})}));
}

TEST_F(PlanEdits, UnscheduleClearsATaskPlanAndRefusesEvents) {
  addTask(A, "2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z");
  addTask(B);
  ws.addEvent(kEvent, {{"startAt", text("2025-03-01T09:00:00Z")}});
  // Null values clear the two keys in a single patch.
  EXPECT_EQ(unschedule(ws.view(), A),
            std::vector{planned(A, {{"_planStart", JSONValue()}, {"_planEnd", JSONValue()}})});
  // B has no plan to clear, so no patch is made instead of one that writes nulls over nothing.
  EXPECT_TRUE(unschedule(ws.view(), B).empty());
  // An event must keep a time, so clearing it is an error of its own kind, apart from the one for
  // unknown nodes.
  EXPECT_EQ(thrownBy([&] { unschedule(ws.view(), kEvent); }), TimelineError::eventNeedsTime(kEvent));
  EXPECT_EQ(thrownBy([&] { unschedule(ws.view(), E); }), TimelineError::notTask(E));
}

// Adds two projects, a person and task A, which refers to P1 and has no assignee. Moves by project
// therefore start from an existing reference, moves by assignee from none.
class MoveRow : public PlanEdits {
 protected:
  MoveRow() {
    ws.addProject(P1);
    ws.addProject(P2);
    ws.addPerson(kAnn);
    addTask(A);
    ws.refer(A, "project", P1, "project");
  }
  std::vector<GraphChange> move(const GraphID& task, TimelineRow::Key to, TimelineGrouping grouping) {
    return moveRow(ws.view(), task, to, grouping);
  }
  // Rebuilds the id that the workspace gives to a reference leaving A, "ref:" with both node ids
  // around a ">". It serves only for edges that start at A.
  GraphID edgeTo(const GraphID& target) const { return GraphID("ref:" + A.rawValue() + ">" + target.rawValue()); }

  // These initializers run before the constructor body, although they stand below it, so the body
  // can already use the ids.
  const GraphID P1 = GraphID("p1"), P2 = GraphID("p2"), kAnn = GraphID("ann");
};

TEST_F(MoveRow, RepointsTheReferenceOfTheGrouping) {
  // A is in the row of P1 already, so the move has nothing to change.
  EXPECT_TRUE(move(A, TimelineRow::Key::group(P1), TimelineGrouping::project).empty());
  const std::vector<GraphChange> toP2 = move(A, TimelineRow::Key::group(P2), TimelineGrouping::project);
  ASSERT_EQ(toP2.size(), 2u);
  // The old reference goes first and the new one follows, so A is not in two projects in between.
  // For the new edge only its type and its two ends are checked, not its id.
  EXPECT_EQ(toP2[0], GraphChange::edgeRemoved(edgeTo(P1)));
  const auto* created = toP2[1].as<GraphChange::EdgeCreated>();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->type, relation("task", "project", "project"));
  EXPECT_EQ(created->from, A);
  EXPECT_EQ(created->to, P2);
  // Moving to the row without a group only takes the reference away.
  EXPECT_EQ(move(A, TimelineRow::Key::none(), TimelineGrouping::project),
            std::vector{GraphChange::edgeRemoved(edgeTo(P1))});
  // A has no assignee to remove, so the creation stands alone. Its reference to P1 belongs to
  // another grouping and is left untouched.
  const std::vector<GraphChange> toAnn = move(A, TimelineRow::Key::group(kAnn), TimelineGrouping::assignee);
  ASSERT_EQ(toAnn.size(), 1u);
  EXPECT_EQ(toAnn[0].as<GraphChange::EdgeCreated>()->to, kAnn);
  // A task without an assignee is in the row without a group already.
  EXPECT_TRUE(move(A, TimelineRow::Key::none(), TimelineGrouping::assignee).empty());
}

TEST_F(MoveRow, RefusesInTheOrderOfItsChecks) {
  // A task type of its own, with no reference relations.
  const GraphID chore("chore-1");
  // The role "task" makes nodes of this type count as tasks, so a chore passes the first check and
  // fails only at later ones. The type comes before the node that uses it in the same batch.
  ws.perform({GraphChange::nodeCreated(Meta::typeID("chore"), Meta::type(),
                                       JSONObject{{"key", text("chore")}, {"title", text("Chore")},
                                                  {"roles", JSONValue(JSONValue::Array{text("task")})}}),
              GraphChange::nodeCreated(chore, Meta::typeID("chore"), JSONObject())});
  const TimelineRow::Key none = TimelineRow::Key::none();
  struct Case {
    GraphID task;
    TimelineRow::Key to;
    TimelineGrouping grouping;
    TimelineError expected;
  };
  // The first case is wrong in several ways, and notTask wins. Groupings by space and board cannot
  // be changed by a move. A target must exist and fit the grouping, so a person is no project.
  // Whether the task's type has the relation is asked after that: a chore with an unknown target
  // reports the target, and only with P1 the unsupported move. Moving a chore to the row without a
  // group fails too, although A may do so.
  const Case cases[] = {
      {E, TimelineRow::Key::group(GraphID("nowhere")), TimelineGrouping::space, TimelineError::notTask(E)},
      {A, TimelineRow::Key::group(Markup::mainSpace), TimelineGrouping::space,
       TimelineError::unsupportedMove(TimelineGrouping::space)},
      {A, none, TimelineGrouping::board, TimelineError::unsupportedMove(TimelineGrouping::board)},
      {A, TimelineRow::Key::group(GraphID("nowhere")), TimelineGrouping::project,
       TimelineError::unknownTarget(GraphID("nowhere"))},
      {A, TimelineRow::Key::group(kAnn), TimelineGrouping::project, TimelineError::unknownTarget(kAnn)},
      {A, TimelineRow::Key::group(B), TimelineGrouping::assignee, TimelineError::unknownTarget(B)},
      {chore, TimelineRow::Key::group(GraphID("nowhere")), TimelineGrouping::project,
       TimelineError::unknownTarget(GraphID("nowhere"))},
      {chore, TimelineRow::Key::group(P1), TimelineGrouping::project,
       TimelineError::unsupportedMove(TimelineGrouping::project)},
      {chore, none, TimelineGrouping::assignee, TimelineError::unsupportedMove(TimelineGrouping::assignee)},
  };
  for (const Case& c : cases) {
    // The task and the expected error are added to the message, since the cases share one line and
    // could not be told apart otherwise.
    EXPECT_EQ(thrownBy([&] { move(c.task, c.to, c.grouping); }), c.expected) << c.task << " " << c.expected.what();
  }
}

}  // namespace
}  // namespace ovra
