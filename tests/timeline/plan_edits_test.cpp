// Plan edits: the patches of schedule and reschedule (with the chain of
// waiting tasks), unschedule and moving a task between rows, and their
// TimelineError cases in order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "board/flow_fixture.h"
#include "board/ovra_graph_dependencies.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "timeline/plan_edits.h"

namespace ovra {

inline void PrintTo(const GraphChange& change, std::ostream* out) { *out << change.json().serialized(); }

namespace {

using testing::FlowWorkspace;
using testing::taskID;

const GraphID A = taskID(1), B = taskID(2), C = taskID(3), D = taskID(4), E = taskID(5);
const GraphID kEvent = taskID(9);

// 2025-03-01T00:00:00Z and the hours of that day.
constexpr Date kDay = 1740787200;
constexpr Date at(double hours) { return kDay + hours * 3600; }
JSONValue text(const char* s) { return JSONValue(s); }

TimelineError thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const TimelineError& error) {
    return error;
  }
  ADD_FAILURE() << "no TimelineError";
  return TimelineError::noDependencyRelation();
}

GraphChange planned(const GraphID& id, JSONObject values) { return GraphChange::nodePatched(id, std::move(values)); }

class PlanEdits : public ::testing::Test {
 protected:
  // A task planned from..to (texts), or unplanned when from is null.
  void addTask(const GraphID& id, const char* from = nullptr, const char* to = nullptr, const char* stage = "queue") {
    JSONObject values{{"stage", text(stage)}};
    if (from != nullptr) values.set("_planStart", text(from));
    if (to != nullptr) values.set("_planEnd", text(to));
    ws.addTask(id, std::move(values));
  }
  void addEvent(const GraphID& id, JSONObject values) {
    values.set("title", text("Meeting"));
    values.set("stage", text("queue"));
    ws.perform({GraphChange::nodeCreated(id, Meta::typeID("event"), std::move(values))});
  }
  // A "waitsFor" edge made directly, so that stored data may hold a cycle.
  void wait(const GraphID& waiting, const GraphID& blocker) {
    ws.perform({GraphChange::edgeCreated(TimelineDependency::edgeID(waiting, blocker),
                                         ws.view().dependencyRelation()->id, waiting, blocker, {})});
  }
  std::vector<GraphChange> rescheduleA(Date start, Date end) { return reschedule(ws.view(), A, start, end, true); }

  FlowWorkspace ws;
};

TEST_F(PlanEdits, ScheduleWritesOnlyTheKeysWhoseTextDiffers) {
  addTask(A, "2025-03-01T09:00:00Z", "2025-03-01T10:00:00Z");
  addTask(B, "2025-03-01T09:00:00.000Z", "2025-03-01T10:00:00Z");
  addTask(C);
  EXPECT_TRUE(schedule(ws.view(), A, at(9), at(10)).empty());
  EXPECT_EQ(schedule(ws.view(), A, at(9), at(11)),
            std::vector{planned(A, {{"_planEnd", text("2025-03-01T11:00:00Z")}})});
  // The same moment stored with fractional seconds is rewritten whole.
  EXPECT_EQ(schedule(ws.view(), B, at(9), at(10)),
            std::vector{planned(B, {{"_planStart", text("2025-03-01T09:00:00Z")}})});
  EXPECT_EQ(schedule(ws.view(), C, at(9.5), at(10)),
            std::vector{planned(C, {{"_planStart", text("2025-03-01T09:30:00Z")},
                                    {"_planEnd", text("2025-03-01T10:00:00Z")}})});
}

TEST_F(PlanEdits, AnEventIsScheduledUnderItsOwnTimeKeys) {
  addEvent(kEvent, {});
  EXPECT_EQ(schedule(ws.view(), kEvent, at(9), at(10)),
            std::vector{planned(kEvent, {{"startAt", text("2025-03-01T09:00:00Z")},
                                         {"endAt", text("2025-03-01T10:00:00Z")}})});
}

TEST_F(PlanEdits, ScheduleFailsNotTaskBeforeInvalidInterval) {
  addTask(A);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(9), at(9)); }), TimelineError::invalidInterval());
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(10), at(9)); }), TimelineError::invalidInterval());
  EXPECT_EQ(thrownBy([&] { reschedule(ws.view(), A, at(10), at(9), true); }), TimelineError::invalidInterval());
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), E, at(9), at(9)); }), TimelineError::notTask(E));
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), Markup::mainBoard, at(9), at(10)); }),
            TimelineError::notTask(Markup::mainBoard));
  ws.perform({GraphChange::nodeRemoved(A)});
  EXPECT_EQ(thrownBy([&] { schedule(ws.view(), A, at(9), at(10)); }), TimelineError::notTask(A));
  // Moments the stored text cannot hold are refused rather than written as
  // empty or wrapped texts.
  addTask(B);
  for (auto [start, end] : {std::pair{nan, at(1)}, std::pair{at(1), inf}, std::pair{-inf, at(1)},
                            std::pair{at(1), 1e15}}) {
    EXPECT_EQ(thrownBy([&] { schedule(ws.view(), B, start, end); }), TimelineError::invalidInterval());
  }
}

TEST_F(PlanEdits, TheChainMovesWaitingTasksBehindTheNewEnd) {
  addTask(A, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  addTask(B, "2025-03-01T11:00:00Z", "2025-03-01T11:30:00Z");
  addTask(C, "2025-03-01T12:15:00Z", "2025-03-01T13:00:00Z");
  addTask(D, "2025-03-01T12:00:00Z", "2025-03-01T12:30:00Z");
  wait(B, A);
  wait(C, B);
  wait(D, A);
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
  EXPECT_EQ(reschedule(ws.view(), A, at(10), at(11), true).size(), 0u);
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
  wait(E, C);
  wait(E, D);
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
  wait(B, C);
  wait(D, B);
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

}  // namespace
}  // namespace ovra
