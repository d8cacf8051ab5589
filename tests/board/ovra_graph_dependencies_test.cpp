// Task dependencies over "waitsFor" edges: queries, satisfaction, the cycle
// test and the planned edge changes, on the fresh base workspace.
#include <gtest/gtest.h>

#include <vector>

#include "board/ovra_graph_dependencies.h"
#include "board/timeline_grouping.h"
#include "flow_fixture.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;

const GraphID A = taskID(1);
const GraphID B = taskID(2);
const GraphID C = taskID(3);

// Each test starts with the tasks A, B and C and no dependency between them. addDependency and
// removeDependency only return planned changes; nothing takes effect until ws.perform runs them.
class DependencyTest : public ::testing::Test {
 protected:
  DependencyTest() {
    ws.addTask(A);
    ws.addTask(B);
    ws.addTask(C);
  }
  // depend(A, B) reads "A waits for B": the waiting task comes first, as in the edge itself.
  void depend(const GraphID& waiting, const GraphID& blocker) {
    ws.perform(ws.view().addDependency(waiting, blocker));
  }
  // Reads through the optional without a check, so the relation must still exist when this is
  // called.
  GraphID relationID() const { return ws.view().dependencyRelation()->id; }

  FlowWorkspace ws;
};

// Returns the error that addDependency throws. If it throws none, the test is marked as failed and
// a filler error goes back, so the caller's comparison can still run. An exception of another type
// passes through to the test.
TimelineError addError(const OvraGraph& view, const GraphID& waiting, const GraphID& blocker) {
  try {
    view.addDependency(waiting, blocker);
  } catch (const TimelineError& error) {
    return error;
  }
  ADD_FAILURE() << "no TimelineError";
  return TimelineError::invalidInterval();
}

TEST_F(DependencyTest, TheRelationIsTheAnyToAnyWaitsFor) {
  std::optional<RelationInfo> relation = ws.view().dependencyRelation();
  ASSERT_TRUE(relation);
  EXPECT_EQ(relation->key, "waitsFor");
  EXPECT_EQ(relation->title, "Waits For");
  EXPECT_EQ(relation->inverseTitle, "Blocks");
  // Both ends are the general type, so the relation alone would accept any node; the demand for
  // tasks comes from addDependency.
  EXPECT_EQ(relation->from, Meta::type());
  EXPECT_EQ(relation->to, Meta::type());
}

TEST_F(DependencyTest, ANewDependencyPlansOneEdgeNamedAfterItsEnds) {
  std::vector<GraphChange> changes = ws.view().addDependency(A, B);
  ASSERT_EQ(changes.size(), 1u);
  // The id holds both ends, waiting task first, so the same pair always gets the same id and the
  // reverse pair a different one.
  EXPECT_EQ(changes[0], GraphChange::edgeCreated(GraphID("wait:" + A.rawValue() + ">" + B.rawValue()),
                                                 relationID(), A, B, JSONObject()));
  EXPECT_EQ(TimelineDependency::edgeID(A, B), GraphID("wait:" + A.rawValue() + ">" + B.rawValue()));
}

TEST_F(DependencyTest, AddRemoveAddCreatesRemovesAndRestoresTheSameEdge) {
  GraphID id = TimelineDependency::edgeID(A, B);
  std::vector<GraphChange> first = ws.view().addDependency(A, B);
  ws.perform(first);
  // Each plan is made on a new view because it depends on the present state: a missing edge is
  // created, a live one removed, and a removed one restored under its old id.
  std::vector<GraphChange> removal = ws.view().removeDependency(A, B);
  ws.perform(removal);
  std::vector<GraphChange> again = ws.view().addDependency(A, B);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind(), GraphChange::Kind::edgeCreated);
  EXPECT_EQ(first[0].subject(), id);
  EXPECT_EQ(removal, std::vector<GraphChange>{GraphChange::edgeRemoved(id)});
  EXPECT_EQ(again, std::vector<GraphChange>{GraphChange::edgeRestored(id)});
  ws.perform(again);
  EXPECT_EQ(ws.view().blockers(A), std::vector<GraphID>{B});
}

TEST_F(DependencyTest, AnExistingDependencyPlansNothing) {
  depend(A, B);
  // Asking for a dependency that is already there is no error, just an empty plan.
  EXPECT_TRUE(ws.view().addDependency(A, B).empty());
}

TEST_F(DependencyTest, AClosingEdgeFailsWithCycleCarryingItsEnds) {
  depend(A, B);
  depend(B, C);
  // A waits for B and B for C, so C waiting for A would close the loop. The error carries the
  // refused pair, waiting end first.
  TimelineError error = addError(ws.view(), C, A);
  EXPECT_EQ(error, TimelineError::cycle(C, A));
  // A already reaching C is no loop for a second path A → C.
  EXPECT_EQ(ws.view().addDependency(A, C).size(), 1u);
  // Done tasks are followed like any other.
  ws.patch(B, JSONObject{{"stage", JSONValue("done")}});
  EXPECT_EQ(addError(ws.view(), C, A), TimelineError::cycle(C, A));
}

TEST_F(DependencyTest, RefusesNonTasksAndSelfDependencies) {
  EXPECT_EQ(addError(ws.view(), A, A), TimelineError::selfDependency(A));
  // The board is given as both ends and still fails as notTask, not as selfDependency: the task
  // check comes first.
  EXPECT_EQ(addError(ws.view(), Markup::mainBoard, Markup::mainBoard), TimelineError::notTask(Markup::mainBoard));
  EXPECT_EQ(addError(ws.view(), taskID(99), A), TimelineError::notTask(taskID(99)));
  EXPECT_EQ(addError(ws.view(), A, Markup::mainBoard), TimelineError::notTask(Markup::mainBoard));
  // A removed task no longer counts as a task, even though its node can be restored.
  ws.perform({GraphChange::nodeRemoved(B)});
  EXPECT_EQ(addError(ws.view(), A, B), TimelineError::notTask(B));
}

TEST_F(DependencyTest, SatisfactionFollowsTheBlockersStage) {
  depend(A, B);
  depend(A, C);
  EXPECT_TRUE(ws.view().isBlocked(A));
  EXPECT_EQ(ws.view().blockers(A), (std::vector<GraphID>{B, C}));
  ws.patch(B, JSONObject{{"stage", JSONValue("done")}});
  OvraGraph view = ws.view();
  std::vector<TimelineDependency> all = view.dependencies();
  ASSERT_EQ(all.size(), 2u);
  // A satisfied dependency stays in the list with its last field true; only blockers() leaves it
  // out.
  EXPECT_EQ(all[0], (TimelineDependency{TimelineDependency::edgeID(A, B), A, B, true}));
  EXPECT_EQ(all[1], (TimelineDependency{TimelineDependency::edgeID(A, C), A, C, false}));
  EXPECT_EQ(view.blockers(A), std::vector<GraphID>{C});
  ws.patch(C, JSONObject{{"stage", JSONValue("done")}});
  EXPECT_FALSE(ws.view().isBlocked(A));
  EXPECT_TRUE(ws.view().unfinishedBlockers().empty());
  // Finishing both blockers frees A but deletes nothing: the two edges are still reported.
  EXPECT_EQ(ws.view().dependencies().size(), 2u);
}

TEST_F(DependencyTest, QueriesByEnd) {
  depend(A, C);
  depend(B, C);
  OvraGraph view = ws.view();
  // dependencies() looks from the waiting end and dependents() from the blocking end, so C, which
  // only blocks, has none of the first and two of the second.
  EXPECT_EQ(view.dependencies(A).size(), 1u);
  EXPECT_TRUE(view.dependencies(C).empty());
  std::vector<TimelineDependency> dependents = view.dependents(C);
  ASSERT_EQ(dependents.size(), 2u);
  EXPECT_EQ(dependents[0].waiting, A);
  EXPECT_EQ(dependents[1].waiting, B);
  BlockerMap map = view.unfinishedBlockers();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.entries()[0].first, A);
  EXPECT_EQ(map.entries()[1].first, B);
  EXPECT_EQ(*map.find(B), std::vector<GraphID>{C});
  // The map holds waiting tasks only, so find() gives a null pointer for C; callers have to test
  // the result before reading through it.
  EXPECT_EQ(map.find(C), nullptr);
  EXPECT_TRUE(view.dependencies(GraphID("nothing")).empty());
}

TEST_F(DependencyTest, ForeignEdgesCountOnceAndAreRemovedTogether) {
  depend(A, B);
  // A second edge between the same ends, under an id that addDependency would not have chosen.
  ws.perform({GraphChange::edgeCreated(GraphID("other"), relationID(), A, B, JSONObject())});
  OvraGraph view = ws.view();
  // Both edges are listed, but B appears only once among the blockers.
  EXPECT_EQ(view.dependencies(A).size(), 2u);
  EXPECT_EQ(view.blockers(A), std::vector<GraphID>{B});
  EXPECT_EQ(*view.unfinishedBlockers().find(A), std::vector<GraphID>{B});
  // Removal goes by the ends and not by the id, so one call plans the end of both edges; leaving
  // one would keep A blocked.
  EXPECT_EQ(view.removeDependency(A, B), (std::vector<GraphChange>{GraphChange::edgeRemoved(TimelineDependency::edgeID(A, B)),
                                                                    GraphChange::edgeRemoved(GraphID("other"))}));
  // Direction matters: B does not wait for A, so there is nothing to remove.
  EXPECT_TRUE(view.removeDependency(B, A).empty());
}

TEST_F(DependencyTest, ABlockerWithoutStageIsUnfinished) {
  // The edge is created directly, because addDependency accepts only tasks. A person has no stage
  // that could become done, so A stays blocked.
  ws.perform({GraphChange::nodeCreated(GraphID("p"), Meta::typeID("person"), JSONObject{{"title", JSONValue("Ann")}}),
              GraphChange::edgeCreated(GraphID("w"), relationID(), A, GraphID("p"), JSONObject())});
  EXPECT_EQ(ws.view().blockers(A), std::vector<GraphID>{GraphID("p")});
}

TEST_F(DependencyTest, ADeletedTaskDropsItsDependenciesUntilRestored) {
  depend(A, B);
  ws.perform({GraphChange::nodeRemoved(B)});
  // The test never removes the edge itself: it drops out while one end is gone and counts again
  // once B is restored.
  EXPECT_TRUE(ws.view().dependencies().empty());
  EXPECT_FALSE(ws.view().isBlocked(A));
  ws.perform({GraphChange::nodeRestored(B)});
  EXPECT_TRUE(ws.view().isBlocked(A));
}

TEST_F(DependencyTest, WithoutTheRelationThereAreNoDependencies) {
  // Fetched first, since relationID() needs the relation. The relation is itself an edge in the
  // graph, so removing that edge takes it away.
  GraphID waitsFor = relationID();
  ws.perform({GraphChange::edgeRemoved(waitsFor)});
  OvraGraph view = ws.view();
  EXPECT_FALSE(view.dependencyRelation());
  EXPECT_TRUE(view.dependencies().empty());
  EXPECT_TRUE(view.dependents(B).empty());
  EXPECT_FALSE(view.isBlocked(A));
  EXPECT_TRUE(view.unfinishedBlockers().empty());
  EXPECT_TRUE(view.removeDependency(A, B).empty());
  // Queries and removal answer with empty results when the relation is gone; only adding reports
  // the lack as an error.
  EXPECT_EQ(addError(view, A, C), TimelineError::noDependencyRelation());
}

TEST(TimelineGroupingTest, RawValuesRolesAndRelationKeys) {
  struct Row {
    TimelineGrouping grouping;
    const char* raw;
    const char* role;
    std::optional<std::string_view> key;
  };
  // The rows stand in the order of allCases, because the loop compares by index. Only assignee has
  // a role that differs from its raw value, and space and board have no relation key.
  const Row rows[] = {{TimelineGrouping::project, "project", "project", "project"},
                      {TimelineGrouping::assignee, "assignee", "person", "assignee"},
                      {TimelineGrouping::space, "space", "space", std::nullopt},
                      {TimelineGrouping::board, "board", "board", std::nullopt}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(timelineGrouping::allCases[i], rows[i].grouping);
    EXPECT_EQ(timelineGrouping::rawValue(rows[i].grouping), rows[i].raw);
    EXPECT_EQ(timelineGrouping::fromRawValue(rows[i].raw), rows[i].grouping);
    EXPECT_EQ(timelineGrouping::role(rows[i].grouping), rows[i].role);
    EXPECT_EQ(timelineGrouping::relationKey(rows[i].grouping), rows[i].key);
  }
  // Raw values are matched exactly, so a capital P is enough to give no grouping.
  EXPECT_FALSE(timelineGrouping::fromRawValue("Project"));
  EXPECT_FALSE(timelineGrouping::fromRawValue(""));
  // what() gives the bare name of the error, without the grouping it was made for.
  EXPECT_STREQ(TimelineError::unsupportedMove(TimelineGrouping::space).what(), "unsupportedMove");
}

}  // namespace
}  // namespace ovra
