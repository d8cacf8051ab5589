// Stage periods and the finishing moment read from a node's history, and the
// shared fact cache's validity by history stamp and its capacity rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/flow_fixture.h"
#include "graph/graph_change.h"
#include "graph/graph_event.h"
#include "timeline/timeline_fact.h"
#include "timeline/timeline_fact_cache.h"

namespace ovra {
namespace {

using Period = TimelineFact::Period;
using testing::FlowWorkspace;
using testing::taskID;

const GraphID kTask = taskID(1);
// The moments rise in steps of 1000, so a wrong period boundary shows up as a clearly different
// number.
constexpr Date t0 = 1000, t1 = 2000, t2 = 3000, t3 = 4000, t4 = 5000;

GraphEvent created(Date at, JSONObject values) {
  return GraphEvent(at, GraphChange::nodeCreated(kTask, "type:task", std::move(values)));
}
GraphEvent patched(Date at, JSONObject values) {
  return GraphEvent(at, GraphChange::nodePatched(kTask, std::move(values)));
}
// The patch holds the stage alone and leaves "_startedAt" out. The cases about returning from the
// queue depend on that difference.
GraphEvent toStage(Date at, const char* stage) { return patched(at, JSONObject{{"stage", JSONValue(stage)}}); }

Period closed(Stage stage, Date start, Date end) { return Period{stage, start, end}; }
// A missing end means that the period is still running at the end of the history.
Period open(Stage stage, Date start) { return Period{stage, start, std::nullopt}; }

// The expected fact is written as its periods followed by the finishing moment; empty braces stand
// for neither.
struct FactCase {
  const char* name;
  std::vector<GraphEvent> history;
  TimelineFact expected;
};

class FactTable : public ::testing::TestWithParam<FactCase> {};

TEST_P(FactTable, ReadsPeriodsAndFinish) {
  const FactCase& c = GetParam();
  EXPECT_EQ(TimelineFact(c.history), c.expected);
}

// The same value is used before and after a return to the queue, because the match is what marks
// the return as an undo.
const JSONValue s("2024-01-01T00:00:00Z");

// Active and waiting form periods; queue and done do not. Reaching done closes the period and sets
// the finish, and leaving done clears it. A return from the queue with the old "_startedAt" closes
// the gap: active at t0, queue at t1 and active at t2 give one period open from t0, and a return
// to waiting starts at t1 instead of t2. If the key is missing, null or different, the gap stays
// and a new period opens at t2.
INSTANTIATE_TEST_SUITE_P(
    Histories, FactTable,
    ::testing::Values(
        FactCase{"NoEvents", {}, {}},
        FactCase{"ActiveWaitingDone",
                 {created(t0, {{"stage", JSONValue("active")}}), toStage(t1, "waiting"), toStage(t2, "done")},
                 {{closed(Stage::active, t0, t1), closed(Stage::waiting, t1, t2)}, t2}},
        FactCase{"QueuedForever", {created(t0, {{"stage", JSONValue("queue")}})}, {}},
        FactCase{"CreatedDone", {created(t0, {{"stage", JSONValue("done")}})}, {{}, t0}},
        FactCase{"ReopenedThenDoneAgain",
                 {created(t0, {{"stage", JSONValue("active")}}), toStage(t2, "done"), toStage(t3, "active"),
                  toStage(t4, "done")},
                 {{closed(Stage::active, t0, t2), closed(Stage::active, t3, t4)}, t4}},
        FactCase{"ReopenedClearsFinish",
                 {created(t0, {{"stage", JSONValue("done")}}), toStage(t3, "active")},
                 {{open(Stage::active, t3)}, std::nullopt}},
        FactCase{"RepeatedStageChangesNothing",
                 {created(t0, {{"stage", JSONValue("done")}}), toStage(t1, "done")},
                 {{}, t0}},
        FactCase{"NotAStage",
                 {created(t0, {{"stage", JSONValue("queue")}}), toStage(t1, "Active"),
                  patched(t2, {{"stage", JSONValue(2)}})},
                 {}},
        FactCase{"EdgeChangesAndRemovalsPassOver",
                 {created(t0, {{"stage", JSONValue("active")}}),
                  GraphEvent(t1, GraphChange::nodeRemoved(kTask)),
                  GraphEvent(t2, GraphChange::nodeRetyped(kTask, "type:other"))},
                 {{open(Stage::active, t0)}, std::nullopt}},
        // Undoing "back to queue": the task returns with its old "_startedAt".
        FactCase{"ReturnResumedSameStage",
                 {created(t0, {{"stage", JSONValue("active")}, {"_startedAt", s}}),
                  patched(t1, {{"stage", JSONValue("queue")}, {"_startedAt", JSONValue()}}),
                  patched(t2, {{"stage", JSONValue("active")}, {"_startedAt", s}})},
                 {{open(Stage::active, t0)}, std::nullopt}},
        FactCase{"ReturnResumedOtherStage",
                 {created(t0, {{"stage", JSONValue("active")}, {"_startedAt", s}}),
                  toStage(t1, "queue"),
                  patched(t2, {{"stage", JSONValue("waiting")}, {"_startedAt", s}})},
                 {{closed(Stage::active, t0, t1), open(Stage::waiting, t1)}, std::nullopt}},
        FactCase{"ReturnWithoutStartedKey",
                 {created(t0, {{"stage", JSONValue("active")}, {"_startedAt", s}}),
                  toStage(t1, "queue"), toStage(t2, "active")},
                 {{closed(Stage::active, t0, t1), open(Stage::active, t2)}, std::nullopt}},
        FactCase{"ReturnWithOtherStarted",
                 {created(t0, {{"stage", JSONValue("active")}, {"_startedAt", s}}),
                  toStage(t1, "queue"),
                  patched(t2, {{"stage", JSONValue("active")}, {"_startedAt", JSONValue("2024-02-01T00:00:00Z")}})},
                 {{closed(Stage::active, t0, t1), open(Stage::active, t2)}, std::nullopt}},
        FactCase{"ReturnWithNullStarted",
                 {created(t0, {{"stage", JSONValue("active")}, {"_startedAt", s}}),
                  toStage(t1, "queue"),
                  patched(t2, {{"stage", JSONValue("active")}, {"_startedAt", JSONValue()}})},
                 {{closed(Stage::active, t0, t1), open(Stage::active, t2)}, std::nullopt}}),
    [](const ::testing::TestParamInfo<FactCase>& info) { return std::string(info.param.name); });

TEST(TimelineFactCache, ARepeatedRequestDerivesOnceAndAChangeDerivesAgain) {
  FlowWorkspace ws;
  ws.addTask(kTask, {{"stage", JSONValue("active")}});
  TimelineFactCache cache(10);
  // Taken right after the task is added, this is the moment of its creation, where the active
  // period must begin.
  const Date startedAt = ws.last();
  const TimelineFact first = cache.fact(kTask, ws.graph());
  EXPECT_EQ(first, TimelineFact({open(Stage::active, startedAt)}, std::nullopt));
  EXPECT_EQ(cache.fact(kTask, ws.graph()), first);
  // The first figure counts the facts held, the second the derivations so far. Two requests with
  // one derivation mean that the second was answered from the cache.
  EXPECT_EQ(cache.stats(), (TimelineFactCache::Stats{1, 1}));

  ws.patch(kTask, {{"stage", JSONValue("done")}});
  const TimelineFact done = cache.fact(kTask, ws.graph());
  EXPECT_EQ(done.finishedAt, ws.last());
  // The new fact replaces the old one for the same node, so one entry remains while the
  // derivations rise to 2.
  EXPECT_EQ(cache.stats(), (TimelineFactCache::Stats{1, 2}));

  // Another graph with the older stamp gets its own fact, not the newer one.
  FlowWorkspace other;
  other.addTask(kTask, {{"stage", JSONValue("active")}});
  // The result can equal the first fact because both workspaces give their first task the same
  // moment. Looking up by node id alone would return the done fact here.
  EXPECT_EQ(cache.fact(kTask, other.graph()), first);
  EXPECT_EQ(cache.stats().computed, 3);
}

// With room for 2, the third node clears both held facts before its own is stored, so the count
// drops from 2 to 1 rather than staying at 2.
TEST(TimelineFactCache, EmptiesWholeAtCapacityAndRemoveAllKeepsTheCount) {
  FlowWorkspace ws;
  for (int n = 1; n <= 3; ++n) ws.addTask(taskID(n));
  TimelineFactCache cache(2);
  cache.fact(taskID(1), ws.graph());
  cache.fact(taskID(2), ws.graph());
  EXPECT_EQ(cache.stats(), (TimelineFactCache::Stats{2, 2}));
  cache.fact(taskID(3), ws.graph());
  EXPECT_EQ(cache.stats(), (TimelineFactCache::Stats{1, 3}));
  // Had the third fact been dropped along with the others, this request would raise the
  // derivations to 4.
  cache.fact(taskID(3), ws.graph());  // the survivor is the third node
  EXPECT_EQ(cache.stats().computed, 3);
  cache.removeAll();
  // Clearing drops the facts but not the derivation count, so figures taken before and after it
  // can still be compared.
  EXPECT_EQ(cache.stats(), (TimelineFactCache::Stats{0, 3}));
  // A node without events yields the empty fact.
  EXPECT_EQ(cache.fact(GraphID("nowhere"), ws.graph()), TimelineFact());
  EXPECT_EQ(TimelineFactCache::shared().capacity(), 20000u);
}

}  // namespace
}  // namespace ovra
