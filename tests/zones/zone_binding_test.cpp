// Window bindings: the planned edge changes and patches, the checks in their
// order, the defaults for odd stored values and the listing of bound tasks.
#include "zones/zone_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;

const GraphID T = taskID(1);
const GraphID W1 = windowID(1);
const GraphID W2 = windowID(2);
// The fraction is deliberate: a start is written in whole seconds, so the tests expect 16:00:00Z
// in the text and 1'710'000'000 when it is read back.
constexpr Date kAt = 1'710'000'000.75;  // 2024-03-09T16:00:00.750Z

// Every test starts with two windows and one task that is bound to neither.
class ZoneBindingTest : public ::testing::Test {
 protected:
  ZoneBindingTest() {
    ws.addWindow(W1);
    ws.addWindow(W2);
    ws.addTask(T);
  }
  // Dereferences the lookup unchecked, so the workspace's markup must hold the zone relation; the
  // first test below asserts that it does.
  GraphID relationID() const { return zoneRelation(ws.view())->id; }
  // Plans the binding of T against the current view and changes nothing. The plan takes effect
  // when a test hands it to ws.perform, so two calls in a row see the same state.
  std::vector<GraphChange> bind(const GraphID& window, std::int64_t minutes,
                                ZoneRepeat repeat = ZoneRepeat::once, std::int64_t times = 1,
                                Date at = kAt) const {
    return bindZone(ws.view(), T, window, minutes, repeat, times, at);
  }
  // The zone edge the changes create (they must create one).
  static const GraphChange::EdgeCreated& created(const std::vector<GraphChange>& changes) {
    // The returned reference points into the given vector, so the caller must keep that vector
    // alive while using it. Passing a temporary would leave it dangling.
    for (const GraphChange& change : changes) {
      if (const auto* edge = change.as<GraphChange::EdgeCreated>()) return *edge;
    }
    throw std::logic_error("no edge created");
  }

  ZoneWorkspace ws;
};

// Gives the kind of the thrown ZoneError, or nothing when planning finishes. The plan itself is
// dropped, so an empty plan and a full one look alike here.
std::optional<ZoneError::Kind> bindError(const OvraGraph& graph, const GraphID& task, const GraphID& window,
                                         std::int64_t minutes, ZoneRepeat repeat, std::int64_t times) {
  try {
    bindZone(graph, task, window, minutes, repeat, times, kAt);
  } catch (const ZoneError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST_F(ZoneBindingTest, TheRelationIsTheAnyToWindowZone) {
  std::optional<RelationInfo> relation = zoneRelation(ws.view());
  // Fatal, since the lines below dereference the relation.
  ASSERT_TRUE(relation);
  EXPECT_EQ(relation->title, "Time Window");
  EXPECT_EQ(relation->inverseTitle, "Window Tasks");
  EXPECT_EQ(relation->to, Meta::typeID("zone"));
}

TEST_F(ZoneBindingTest, ANewBindingCreatesTheEdgeAndPatchesTheFourKeys) {
  std::vector<GraphChange> changes = bind(W1, 45, ZoneRepeat::weekly, 3);
  // The edge comes first and the patch second; the index used further down depends on it.
  ASSERT_EQ(changes.size(), 2u);
  const GraphChange::EdgeCreated& edge = created(changes);
  EXPECT_EQ(edge.type, relationID());
  EXPECT_EQ(edge.from, T);
  EXPECT_EQ(edge.to, W1);
  EXPECT_TRUE(edge.values.isEmpty());
  // The edge gets a fresh UUID, which no expected value could match, so its fields are compared
  // one by one instead of as a whole change.
  EXPECT_TRUE(edge.id.uuid());
  EXPECT_EQ(changes[1], GraphChange::nodePatched(T, JSONObject{{"_zoneMinutes", 45},
                                                               {"_zoneRepeat", "weekly"},
                                                               {"_zoneTimes", 3},
                                                               {"_zoneSince", "2024-03-09T16:00:00Z"}}));
  ws.perform(changes);
  // Minutes are stored and seconds are read: 45 becomes 2700. The start comes back without the .75
  // that kAt had.
  EXPECT_EQ(zoneBinding(ws.view(), T), (ZoneBinding{W1, 2700, ZoneRepeat::weekly, 3, 1'710'000'000}));
  EXPECT_EQ(zoneTasks(ws.view()), std::vector<GraphID>{T});
}

TEST_F(ZoneBindingTest, RebindingTheSameWindowKeepsTheStart) {
  ws.perform(bind(W1, 30, ZoneRepeat::weekly, 2));
  // The window is the same, so no edge change is planned and the patch leaves _zoneSince out,
  // though the call comes a day later. The count 5 has no meaning outside weekly, so _zoneTimes is
  // nulled rather than stored.
  std::vector<GraphChange> again = bind(W1, 60, ZoneRepeat::each, 5, kAt + 86400);
  EXPECT_EQ(again, std::vector<GraphChange>{GraphChange::nodePatched(
                       T, JSONObject{{"_zoneMinutes", 60}, {"_zoneRepeat", "each"}, {"_zoneTimes", nullptr}})});
  ws.perform(again);
  // A null in a patch removes the key instead of storing a null value.
  EXPECT_FALSE(ws.graph().node(T)->values.contains("_zoneTimes"));
  EXPECT_EQ(zoneBinding(ws.view(), T)->since, 1'710'000'000);

  // With its start removed, the same window writes it again.
  ws.patch(T, JSONObject{{"_zoneSince", nullptr}});
  // One change is enough, because the edge is already right and the missing start travels in the
  // patch.
  std::vector<GraphChange> restart = bind(W1, 60, ZoneRepeat::once, 1, kAt + 60);
  ASSERT_EQ(restart.size(), 1u);
  EXPECT_EQ(*restart[0].as<GraphChange::NodePatched>()->values.get("_zoneSince"),
            JSONValue("2024-03-09T16:01:00Z"));
}

TEST_F(ZoneBindingTest, MovingToAnotherWindowReplacesTheEdgeAndTheStart) {
  ws.perform(bind(W1, 30));
  // Read the id before the move is performed; afterwards the edge is gone from the task.
  const GraphID old = ws.graph().outgoing(T, relationID()).front().id;
  std::vector<GraphChange> moved = bind(W2, 30, ZoneRepeat::once, 1, kAt + 3600);
  // Three changes in a fixed order: the old edge goes, the new one is created, then the values are
  // patched. An hour after kAt gives the new start of 17:00:00.
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0], GraphChange::edgeRemoved(old));
  EXPECT_EQ(created(moved).to, W2);
  EXPECT_EQ(*moved[2].as<GraphChange::NodePatched>()->values.get("_zoneSince"),
            JSONValue("2024-03-09T17:00:00Z"));
  ws.perform(moved);
  EXPECT_EQ(zoneBinding(ws.view(), T)->zone, W2);
}

TEST_F(ZoneBindingTest, AStartWithoutAReadableTextIsNeverWritten) {
  // 1e300 has no calendar fields ("0000-01-01..."), 253402300800 is the year
  // 10000: a binding that would write such a start plans nothing, while a
  // rebinding that keeps its stored start still plans its patch.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {1e300, 253402300800.0, nan, std::numeric_limits<double>::infinity()}) {
    // An unreadable start is answered with an empty plan, not with a ZoneError, so a caller has to
    // look at the plan to notice it.
    EXPECT_TRUE(bind(W1, 30, ZoneRepeat::once, 1, bad).empty()) << bad;
  }
  ws.perform(bind(W1, 30));
  // Moving to another window would write a new start, so the same bad moment blocks it, while the
  // rebinding to W1 below needs no start and goes ahead.
  EXPECT_TRUE(bind(W2, 30, ZoneRepeat::once, 1, 1e300).empty());
  EXPECT_EQ(bind(W1, 45, ZoneRepeat::once, 1, 1e300),
            std::vector<GraphChange>{GraphChange::nodePatched(
                T, JSONObject{{"_zoneMinutes", 45}, {"_zoneRepeat", "once"}, {"_zoneTimes", nullptr}})});
  // This is the last second of the year 9999, one before the refused 253402300800. Index 2 is the
  // patch, after the removed and the created edge.
  EXPECT_EQ(*bind(W2, 30, ZoneRepeat::once, 1, 253402300799.0)[2].as<GraphChange::NodePatched>()->values.get(
                "_zoneSince"),
            JSONValue("9999-12-31T23:59:59Z"));
}

TEST_F(ZoneBindingTest, ChecksRunInOrderAndTheFirstFailureIsThrown) {
  struct Case {
    GraphID task;
    GraphID window;
    std::int64_t minutes;
    ZoneRepeat repeat;
    std::int64_t times;
    std::optional<ZoneError::Kind> error;
  };
  using K = ZoneError::Kind;
  // This id names a board, so it fits neither end of a binding, and it is refused with the same
  // error as an id that does not exist.
  const GraphID board("main");
  // The rows bracket both limits: 1 to 1440 minutes, which is a whole day, and 1 to 7 times for
  // weekly. The last row has a wrong task, window, duration and count together and shows that the
  // task is checked first.
  const Case cases[] = {
      {T, W1, 0, ZoneRepeat::once, 1, K::badDuration},
      {T, W1, 1441, ZoneRepeat::once, 1, K::badDuration},
      {T, W1, -30, ZoneRepeat::each, 1, K::badDuration},
      {T, W1, 1, ZoneRepeat::once, 1, std::nullopt},
      {T, W1, 1440, ZoneRepeat::once, 1, std::nullopt},
      {T, W1, 30, ZoneRepeat::weekly, 0, K::badTimes},
      {T, W1, 30, ZoneRepeat::weekly, 8, K::badTimes},
      {T, W1, 30, ZoneRepeat::weekly, 1, std::nullopt},
      {T, W1, 30, ZoneRepeat::weekly, 7, std::nullopt},
      {T, W1, 30, ZoneRepeat::each, 99, std::nullopt},  // the count is not checked outside weekly
      {T, board, 30, ZoneRepeat::once, 1, K::noZone},
      {T, GraphID("nowhere"), 30, ZoneRepeat::once, 1, K::noZone},
      {board, W1, 30, ZoneRepeat::once, 1, K::noTask},
      {W1, T, 0, ZoneRepeat::weekly, 9, K::noTask},  // both ends wrong: the task wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bindError(ws.view(), c.task, c.window, c.minutes, c.repeat, c.times), c.error)
        << c.task << " " << c.window << " " << c.minutes << " " << c.times;
  }
  // A removed task is no task; a markup without the relation fails after both ends.
  ws.perform({GraphChange::nodeRemoved(W2)});
  // A removed window gives the same error as an unknown one.
  EXPECT_EQ(bindError(ws.view(), T, W2, 30, ZoneRepeat::once, 1), K::noZone);
  // The relation is itself an edge in the graph, so removing the edge with its id yields a markup
  // without it.
  OvraGraph bare(ws.applied(GraphChange::edgeRemoved(relationID()), ws.now() + 60));
  // The duration 0 is bad as well, so noRelation here shows that the relation is looked up before
  // the duration is checked.
  EXPECT_EQ(bindError(bare, T, W1, 0, ZoneRepeat::once, 1), K::noRelation);
  // Without the relation, unbinding and listing return empty results, whereas binding throws.
  EXPECT_TRUE(unbindZone(bare, T).empty());
  EXPECT_TRUE(zoneTasks(bare).empty());
}

TEST_F(ZoneBindingTest, UnbindingRemovesTheEdgeAndNullsTheFourKeys) {
  // Unbinding a task that has no window plans nothing, not even a patch of nulls.
  EXPECT_TRUE(unbindZone(ws.view(), T).empty());
  ws.perform(bind(W1, 30, ZoneRepeat::weekly, 2));
  // A value kept under a dated key shares the _zone prefix with the binding's keys. It must
  // survive unbinding, so the patch has to name its four keys rather than clear by prefix.
  ws.patch(T, JSONObject{{"_zone@2024-03-11", JSONObject{{"state", "done"}}}});
  const GraphID edge = ws.graph().outgoing(T, relationID()).front().id;
  std::vector<GraphChange> changes = unbindZone(ws.view(), T);
  EXPECT_EQ(changes, (std::vector<GraphChange>{
                         GraphChange::edgeRemoved(edge),
                         GraphChange::nodePatched(T, JSONObject{{"_zoneMinutes", nullptr},
                                                                {"_zoneRepeat", nullptr},
                                                                {"_zoneTimes", nullptr},
                                                                {"_zoneSince", nullptr}})}));
  ws.perform(changes);
  EXPECT_FALSE(zoneBinding(ws.view(), T));
  EXPECT_TRUE(ws.graph().node(T)->values.contains("_zone@2024-03-11"));
}

TEST_F(ZoneBindingTest, OddStoredValuesReadWithDefaults) {
  // A date without a time depends on the zone: 2024-03-05 begins at 23:00 UTC the day before in
  // Berlin, which is the 1'709'593'200 expected below.
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  // The edge is created directly, without the patch that bindZone would add, so its creation time
  // is what a missing start falls back to.
  ws.perform({GraphChange::edgeCreated(GraphID("zone-edge"), relationID(), T, W1, {})});
  const Date edgeCreated = ws.last();
  struct Case {
    JSONObject values;
    double duration;
    ZoneRepeat repeat;
    std::int64_t times;
    Date since;
  };
  // Missing or textual minutes give 30 minutes, and 0.5 is raised to one minute. A count of 2.9 is
  // cut to 2, while -3 and 1e300 both give 1. Repeat names are case-sensitive, so "Weekly" reads
  // as once. A start that is a number or unreadable text falls back to the edge's creation.
  const Case cases[] = {
      {{}, 1800, ZoneRepeat::once, 1, edgeCreated},
      {{{"_zoneMinutes", 0.5}, {"_zoneTimes", 2.9}, {"_zoneRepeat", "Weekly"}}, 60, ZoneRepeat::once, 2,
       edgeCreated},
      {{{"_zoneMinutes", "45"}, {"_zoneTimes", -3}, {"_zoneRepeat", "each"}}, 1800, ZoneRepeat::each, 1,
       edgeCreated},
      {{{"_zoneMinutes", 90}, {"_zoneTimes", 1e300}, {"_zoneRepeat", 3}, {"_zoneSince", 1'700'000'000}}, 5400,
       ZoneRepeat::once, 1, edgeCreated},
      {{{"_zoneTimes", 5}, {"_zoneRepeat", "weekly"}, {"_zoneSince", "2024-03-05"}}, 1800, ZoneRepeat::weekly, 5,
       1'709'593'200},
      {{{"_zoneSince", "2024-03-05T06:30:15.250Z"}}, 1800, ZoneRepeat::once, 1, 1'709'620'215.25},
      {{{"_zoneSince", "5 March"}}, 1800, ZoneRepeat::once, 1, edgeCreated},
  };
  for (const Case& c : cases) {
    JSONObject values = c.values;
    for (const char* key : {"_zoneMinutes", "_zoneRepeat", "_zoneTimes", "_zoneSince"}) {
      // Keys the row leaves out are nulled, so a row describes the complete stored state of the
      // four keys.
      if (!values.contains(key)) values.set(key, nullptr);
    }
    // Each row patches its own copy, so no value leaks into the next row.
    ZoneWorkspace changed = ws;
    changed.patch(T, values);
    EXPECT_EQ(zoneBinding(changed.view(), T, berlin), (ZoneBinding{W1, c.duration, c.repeat, c.times, c.since}))
        << JSONValue(c.values).serialized();
  }
}

TEST_F(ZoneBindingTest, BoundTasksAreListedWhileTheyLive) {
  const GraphID other = taskID(2);
  ws.addTask(other);
  ws.perform(bind(W1, 30));
  ws.perform(bindZone(ws.view(), other, W2, 30, ZoneRepeat::once, 1, kAt));
  EXPECT_EQ(zoneTasks(ws.view()), (std::vector<GraphID>{T, other}));
  // Removing the task node is enough to end the binding; no unbinding comes before it.
  ws.perform({GraphChange::nodeRemoved(T)});
  EXPECT_EQ(zoneTasks(ws.view()), std::vector<GraphID>{other});
  EXPECT_FALSE(zoneBinding(ws.view(), T));
}

TEST_F(ZoneBindingTest, ASecondZoneEdgeIsListedTwiceAndRemovedByTheNextEdit) {
  ws.perform(bind(W1, 30));
  // Only a journal written elsewhere holds two zone edges: applied unchecked.
  Graph twice = ws.applied(GraphChange::edgeCreated(GraphID("second"), relationID(), T, W2, {}), ws.now() + 60);
  const GraphID first = twice.outgoing(T, relationID()).front().id;
  OvraGraph view(twice);
  // The listing has one entry for each zone edge, not for each task, so callers that need distinct
  // tasks must drop repeats themselves.
  EXPECT_EQ(zoneTasks(view), (std::vector<GraphID>{T, T}));
  // With two edges, the first one decides the binding.
  EXPECT_EQ(zoneBinding(view, T)->zone, W1);

  // Rebinding to the first edge's window keeps it and drops the other.
  std::vector<GraphChange> same = bindZone(view, T, W1, 20, ZoneRepeat::once, 1, kAt);
  EXPECT_EQ(same.front(), GraphChange::edgeRemoved(GraphID("second")));
  Graph rebound = twice;
  rebound.perform(same, ws.now() + 120);
  EXPECT_EQ(zoneTasks(OvraGraph(rebound)), std::vector<GraphID>{T});

  // Binding elsewhere removes both before creating one.
  std::vector<GraphChange> moved = bindZone(view, T, W2, 20, ZoneRepeat::once, 1, kAt);
  // Two removals, one creation and one patch. The second edge already leads to W2, yet it is
  // replaced too, since the first edge, to W1, is the one that counts as the current binding.
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0], GraphChange::edgeRemoved(first));
  EXPECT_EQ(moved[1], GraphChange::edgeRemoved(GraphID("second")));
  Graph elsewhere = twice;
  elsewhere.perform(moved, ws.now() + 120);
  EXPECT_EQ(zoneBinding(OvraGraph(elsewhere), T)->zone, W2);
  EXPECT_EQ(zoneTasks(OvraGraph(elsewhere)), std::vector<GraphID>{T});

  // Unbinding removes both.
  Graph unbound = twice;
  // The plan was made from a view of the same graph, so it names both edges.
  unbound.perform(unbindZone(view, T), ws.now() + 120);
  EXPECT_TRUE(zoneTasks(OvraGraph(unbound)).empty());
}

}  // namespace
}  // namespace ovra
