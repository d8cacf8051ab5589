// Schedule and window edits: patches of changed keys only, budget and
// replacement edges relinked to exactly the wanted targets, schedule moves,
// removals that unbind their tasks first, and the scope's windows schedule.
#include "zones/schedule_edits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/ovra_graph.h"
#include "zone_fixture.h"
#include "zones/zone_binding.h"

namespace ovra {
namespace {

using testing::relation;
using testing::scheduleID;
using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;

const GraphID W1 = windowID(1);
const GraphID W2 = windowID(2);
const GraphID kProject("project-site");

// The optional is dereferenced unchecked, so the hour must be a valid one.
ClockTime at(int hour) { return *ClockTime::fromHourMinute(hour, 0); }

// Without a colour or a rule, a test varies only the title and the budget. The budget holds titles
// here, while updateZone takes ids.
ZoneSpec window(const std::string& title, std::vector<std::string> budget = {}) {
  return ZoneSpec{.title = title, .color = std::nullopt, .start = at(9), .end = at(10), .recurrence = std::nullopt,
                  .budget = std::move(budget)};
}

// The issues a planner throws; fails the test when it plans instead.
template <class Plan>
std::vector<ScheduleIssue> refusal(Plan plan) {
  // Only ScheduleIssues counts as a refusal; another exception passes on to the test framework.
  // ADD_FAILURE records the failure without leaving the function, so an empty list is returned
  // after it.
  try {
    plan();
  } catch (const ScheduleIssues& issues) {
    return issues.problems();
  }
  ADD_FAILURE() << "planned";
  return {};
}

// Compares the order and kind of planned changes without needing the ids that the planner picks
// for new nodes.
std::vector<GraphChange::Kind> kinds(const std::vector<GraphChange>& changes) {
  std::vector<GraphChange::Kind> out;
  for (const GraphChange& change : changes) out.push_back(change.kind());
  return out;
}

// Each test starts from two windows and a project titled "Site" held by space:main, so a budget
// can name the project by id or by title.
class ScheduleEditsTest : public ::testing::Test {
 protected:
  ScheduleEditsTest() {
    ws.addWindow(W1);
    ws.addWindow(W2);
    ws.perform({GraphChange::nodeCreated(kProject, Meta::typeID("project"), JSONObject{{"title", "Site"}, {"status", "active"}}),
                GraphChange::edgeCreated(GraphID("e:project"), relation("space", "projects", "project"),
                                         GraphID("space:main"), kProject, {})});
  }
  std::vector<GraphID> targets(const GraphID& node, const char* key) const {
    std::vector<GraphID> out;
    for (const Edge& e : ws.graph().outgoing(node)) {
      // Matching by the relation's key gathers edges to projects, boards and spaces alike. The
      // edges keep their outgoing order, which the tests compare.
      if (ws.graph().relation(e.type)->key == key) out.push_back(e.to);
    }
    return out;
  }
  void bind(const GraphID& task, const GraphID& window) {
    // The plan is made from the current view and performed at once, so a later bind sees the
    // earlier one.
    ws.perform(bindZone(ws.view(), task, window, 30, ZoneRepeat::each, 1, ws.now()));
  }

  ZoneWorkspace ws;
};

TEST_F(ScheduleEditsTest, UpdateZonePatchesOnlyWhatDiffers) {
  ws.patch(W1, JSONObject{{"color", "teal"}, {"from", "2024-01-01"}, {"weekdays", JSONValue::Array{"mon"}}});
  ws.perform({GraphChange::edgeCreated(GraphID("e:budget"), relation("zone", "budget", "project"), W1, kProject,
                                       {})});
  Recurrence stored;
  stored.from = "2024-01-01";
  stored.weekdays = {Weekday::mon};
  // Each value passed equals the stored one, so saving an unchanged window adds no event to the
  // graph.
  EXPECT_TRUE(updateZone(ws.view(), W1, "Window window-1", "teal", at(9), at(10), stored, {kProject}).empty());
  // No colour and no rule: the colour and exactly the stored rule keys go.
  EXPECT_EQ(updateZone(ws.view(), W1, "Window window-1", std::nullopt, at(9), at(10), std::nullopt, {kProject}),
            std::vector<GraphChange>{GraphChange::nodePatched(
                W1, JSONObject{{"color", nullptr}, {"from", nullptr}, {"weekdays", nullptr}})});
  // A window without a colour or rule gets no patch for them.
  EXPECT_EQ(updateZone(ws.view(), W2, "Renamed", std::nullopt, at(9), at(11), std::nullopt, {}),
            std::vector<GraphChange>{GraphChange::nodePatched(W2, JSONObject{{"title", "Renamed"}, {"end", "11:00"}})});
  // The id is a schedule's, not a window's, so nothing is planned, not even the new title.
  EXPECT_TRUE(updateZone(ws.view(), scheduleID(), "x", std::nullopt, at(9), at(10), std::nullopt, {}).empty());
}

TEST_F(ScheduleEditsTest, BudgetEdgesReachExactlyTheWantedTargets) {
  const GraphID task = taskID(1);
  ws.addTask(task);
  // Each call performs its plan on the shared workspace, so the next one starts from the edges
  // this one left.
  auto relinked = [&](std::vector<GraphID> wanted) {
    ws.perform(updateZone(ws.view(), W1, "Window window-1", std::nullopt, at(9), at(10), std::nullopt, wanted));
    return targets(W1, "budget");
  };
  // A target listed twice gets one edge; a missing node and a task are passed over.
  EXPECT_EQ(relinked({GraphID("main"), GraphID("nowhere"), task, GraphID("main"), kProject}),
            (std::vector<GraphID>{GraphID("main"), kProject}));
  // Starting from main and the project, main's edge must go and one to space:main must come, with
  // the targets ending in the wanted order.
  EXPECT_EQ(relinked({kProject, GraphID("space:main")}), (std::vector<GraphID>{kProject, GraphID("space:main")}));
  EXPECT_TRUE(relinked({}).empty());
}

TEST_F(ScheduleEditsTest, UpdateScheduleRelinksReplacementsAndKeepsOtherValues) {
  const GraphID other("schedule-other");
  ws.perform({GraphChange::nodeCreated(other, Meta::typeID("schedule"), JSONObject{{"title", "Other"}}),
              GraphChange::edgeCreated(GraphID("e:other"), relation("space", "schedules", "schedule"),
                                       GraphID("space:main"), other, {})});
  // updateSchedule has no argument for either key, so both must survive it. Losing _myWindows
  // would hide the schedule from windowsSchedule.
  ws.patch(scheduleID(), JSONObject{{"notes", "keep"}, {"_myWindows", true}});
  Recurrence weekdays;
  weekdays.everyWeeks = 2;
  weekdays.anchor = "2024-01-01";
  ws.perform(updateSchedule(ws.view(), scheduleID(), "Week", "green", weekdays, {other}));
  const JSONObject values = ws.graph().node(scheduleID())->values;
  // Comparing the whole object catches extra keys as well as lost ones: parts of the rule left at
  // their defaults must not be stored.
  EXPECT_EQ(values, (JSONObject{{"title", "Week"},
                                {"notes", "keep"},
                                {"_myWindows", true},
                                {"color", "green"},
                                {"everyWeeks", 2},
                                {"anchor", "2024-01-01"}}));
  EXPECT_EQ(targets(scheduleID(), "replaces"), std::vector<GraphID>{other});
  EXPECT_TRUE(updateSchedule(ws.view(), W1, "x", std::nullopt, Recurrence::always(), {}).empty());
}

TEST_F(ScheduleEditsTest, MoveScheduleBetweenSpaces) {
  ws.addBoard("b2", "space:two");
  // The schedule already lies in this space, so there is nothing to move.
  EXPECT_TRUE(moveSchedule(ws.view(), scheduleID(), GraphID("space:main")).empty());
  EXPECT_TRUE(moveSchedule(ws.view(), scheduleID(), GraphID("main")).empty());  // a board holds no schedules
  EXPECT_TRUE(moveSchedule(ws.view(), GraphID("nowhere"), GraphID("space:two")).empty());
  // Held by two spaces: both edges go, one comes.
  ws.perform({GraphChange::edgeCreated(GraphID("e:two"), relation("space", "schedules", "schedule"),
                                       GraphID("space:two"), scheduleID(), {})});
  ws.addBoard("b3", "space:three");
  ws.perform(moveSchedule(ws.view(), scheduleID(), GraphID("space:three")));
  std::vector<GraphID> parents;
  // An edge left over from either old space would show up here as an additional parent.
  for (const Node& p : ws.graph().parents(scheduleID())) parents.push_back(p.id);
  EXPECT_EQ(parents, std::vector<GraphID>{GraphID("space:three")});
}

TEST_F(ScheduleEditsTest, RemovingUnbindsTheTasksOfRemovedWindowsFirst) {
  const GraphID t1 = taskID(1), t2 = taskID(2), t3 = taskID(3);
  for (const GraphID& t : {t1, t2, t3}) ws.addTask(t);
  bind(t1, W1);
  bind(t2, W2);
  EXPECT_TRUE(removeScheduleNode(ws.view(), GraphID("nowhere")).empty());
  const std::vector<GraphChange> window = removeScheduleNode(ws.view(), W1);
  EXPECT_EQ(window.size(), 3u);  // t1's edge removal and patch, then the window
  // The window goes last, so its task is unbound while the window still exists.
  EXPECT_EQ(window.back(), GraphChange::nodeRemoved(W1));
  {
    // The plan is tried on a copy. In the workspace t1 stays bound to W1, so the schedule removal
    // below has t1 and t2 to unbind as well as t3.
    OvraGraph after = ws.view();
    after.perform(window, ws.now() + 1);
    EXPECT_FALSE(zoneBinding(after, t1));
    EXPECT_TRUE(zoneBinding(after, t2));
  }
  // t3 is bound twice (a journal written elsewhere): it is unbound once and
  // the whole removal still performs.
  Graph twice = ws.applied(GraphChange::edgeCreated(GraphID("z1"), zoneRelation(ws.view())->id, t3, W1, {}),
                           ws.now() + 1);
  // The times rise by one from step to step: z1 at +1, z2 at +2 and the removal at +3, so each
  // follows the state it was planned on.
  twice.apply(GraphEvent(ws.now() + 2, GraphChange::edgeCreated(GraphID("z2"), zoneRelation(ws.view())->id, t3, W2, {})));
  OvraGraph doubled(twice);
  const std::vector<GraphChange> schedule = removeScheduleNode(doubled, scheduleID());
  doubled.perform(schedule, ws.now() + 3);
  EXPECT_TRUE(zoneTasks(doubled).empty());
  EXPECT_FALSE(doubled.graph().node(W2));
  EXPECT_FALSE(doubled.graph().node(scheduleID()));
}

TEST_F(ScheduleEditsTest, WindowsScheduleIsMarkedByTrueOnly) {
  EXPECT_EQ(windowsSchedule(ws.view(), GraphID("space:main")), std::nullopt);
  // The mark must be the boolean true; the number 1 does not count.
  ws.patch(scheduleID(), JSONObject{{"_myWindows", 1}});
  EXPECT_EQ(windowsSchedule(ws.view(), GraphID("space:main")), std::nullopt);
  ws.patch(scheduleID(), JSONObject{{"_myWindows", true}});
  EXPECT_EQ(windowsSchedule(ws.view(), GraphID("space:main")), scheduleID());
}

TEST_F(ScheduleEditsTest, AddZoneLinksBudgetsByTitleAndReportsEveryUnknownTitle) {
  ws.addBoard("b2");
  const PlannedNode planned = addZone(ws.view(), window("Deep work", {"Site", "b2"}), scheduleID());
  ws.perform(planned.changes);
  // An unset colour and rule leave no keys behind, and the budget is held as edges, so it does not
  // appear among the values.
  EXPECT_EQ(ws.graph().node(planned.id)->values,
            (JSONObject{{"title", "Deep work"}, {"start", "09:00"}, {"end", "10:00"}}));
  EXPECT_EQ(targets(planned.id, "budget"), (std::vector<GraphID>{kProject, GraphID("b2")}));
  using Problem = ScheduleIssue::Problem;
  // "Site" is known and stands between two titles that are not budget targets. Both are reported
  // in the order given, so the planner does not stop at the first.
  EXPECT_EQ(refusal([&] { addZone(ws.view(), window("W", {"Nothing", "Site", "Task 000001"}), scheduleID()); }),
            (std::vector<ScheduleIssue>{{std::nullopt, "W", "budget", Problem::unknownTarget("Nothing")},
                                        {std::nullopt, "W", "budget", Problem::unknownTarget("Task 000001")}}));
  // W1 is a window and cannot hold another. This issue carries the id of the refused parent, while
  // those for unknown titles carry none.
  EXPECT_EQ(refusal([&] { addZone(ws.view(), window("W"), W1); }),
            (std::vector<ScheduleIssue>{{W1, "W", "zones", Problem::unknownTarget("zones")}}));
}

TEST_F(ScheduleEditsTest, AddWindowCreatesTheWindowsScheduleOnce) {
  using K = GraphChange::Kind;
  const GraphID space("space:main");
  // "Week" marked with the number 1 is not the space's own windows schedule.
  ws.patch(scheduleID(), JSONObject{{"_myWindows", 1}});
  const PlannedNode first = addWindow(ws.view(), window("Focus", {"Site"}), space, "My windows");
  // The schedule and its edge come first, then a patch, then the window with its edge and the
  // budget edge to "Site". Without a schedule of its own in the space, one call must plan all six.
  EXPECT_EQ(kinds(first.changes), (std::vector<K>{K::nodeCreated, K::edgeCreated, K::nodePatched, K::nodeCreated,
                                                  K::edgeCreated, K::edgeCreated}));
  ws.perform(first.changes);
  const std::optional<GraphID> own = windowsSchedule(ws.view(), space);
  ASSERT_TRUE(own);
  EXPECT_NE(*own, scheduleID());
  EXPECT_EQ(ws.graph().node(*own)->string("title"), "My windows");
  // The second plan finds the schedule only because the first was performed before it; here just
  // the window and its edge are left to create.
  const PlannedNode second = addWindow(ws.view(), window("Reading"), space, "My windows");
  EXPECT_EQ(kinds(second.changes), (std::vector<K>{K::nodeCreated, K::edgeCreated}));
  ws.perform(second.changes);
  // The space holds "Week" and the one new schedule, and that schedule holds both Focus and
  // Reading.
  EXPECT_EQ(ws.view().children(space, "schedule").size(), 2u);
  EXPECT_EQ(ws.view().children(*own, "zone").size(), 2u);
  // A board cannot hold schedules. The issue bears the title of the schedule that could not be
  // placed, "Mine", and not that of the window.
  EXPECT_EQ(refusal([&] { addWindow(ws.view(), window("W"), GraphID("main"), "Mine"); }),
            (std::vector<ScheduleIssue>{
                {std::nullopt, "Mine", "schedules", ScheduleIssue::Problem::unknownTarget("schedules")}}));
}

}  // namespace
}  // namespace ovra
