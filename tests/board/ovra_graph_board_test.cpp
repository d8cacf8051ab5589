// The board of a scope: a board, a space and the workspace, rebuilt from
// hand-written graph histories.
#include <gtest/gtest.h>

#include "board/ovra_graph_board.h"
#include "board/ovra_graph_dependencies.h"
#include "flow_fixture.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;
using testing::uuid;

JSONValue limitsValue(int active, std::optional<int> waiting) {
  JSONObject object{{"active", JSONValue(active)}};
  if (waiting) object.set("waiting", JSONValue(*waiting));
  return JSONValue(object);
}

class ScopeBoardTest : public ::testing::Test {
 protected:
  // The space "space:main" with the boards "main" (2 / 1) and "b2" (4 / none).
  void twoBoards() {
    ws.addBoard("b2");
    ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(2, 1)}});
    ws.patch(GraphID("b2"), JSONObject{{"_limits", limitsValue(4, std::nullopt)}});
  }
  FlowWorkspace ws;
};

TEST_F(ScopeBoardTest, ABoardTakesItsLimitsFromItsHistory) {
  ws.addTask(taskID(1));
  Board before = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(before.limits, Limits::standard());
  EXPECT_TRUE(before.homes.empty());
  EXPECT_TRUE(before.boardLimits.empty());
  ASSERT_EQ(before.items().size(), 1u);
  EXPECT_EQ(before.items().at(uuid(1)).title(), "Task 000001");
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(5, 2)}});
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(4, std::nullopt)}});
  Board after = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(after.limits, (Limits{4, std::nullopt}));
  EXPECT_EQ(after.epochStart, ws.last());
}

TEST_F(ScopeBoardTest, ASpaceCombinesTheLimitsOfItsBoards) {
  twoBoards();
  ws.addTask(taskID(1));
  Date first = ws.last();
  ws.addTask(taskID(2), {}, "b2");
  Board space = ws.view().board(Markup::mainSpace);
  EXPECT_EQ(space.limits, (Limits{6, std::nullopt}));
  EXPECT_EQ(space.epochStart, first);
  EXPECT_EQ(space.boardLimits, (std::map<std::string, Limits>{{"b2", Limits{4, std::nullopt}}, {"main", Limits{2, 1}}}));
  EXPECT_EQ(space.homes, (std::map<UUID, std::string>{{uuid(1), "main"}, {uuid(2), "b2"}}));
  EXPECT_EQ(space.items().size(), 2u);
}

TEST_F(ScopeBoardTest, AnEmptySpaceShowsItsCombinedLimitsBeforeItsFirstTask) {
  twoBoards();
  Board empty = ws.view().board(Markup::mainSpace);
  EXPECT_EQ(empty.limits, (Limits{6, std::nullopt}));
  EXPECT_FALSE(empty.epochStart);
  EXPECT_EQ(empty.boardLimits.size(), 2u);
  ws.addTask(taskID(1));
  EXPECT_EQ(ws.view().board(Markup::mainSpace).limits, (Limits{6, std::nullopt}));
}

TEST_F(ScopeBoardTest, AScopeWithItsOwnLimitsFollowsTheirHistory) {
  twoBoards();
  ws.perform({GraphChange::nodeCreated(GraphID("space:own"), Meta::typeID("space"),
                                       JSONObject{{"title", JSONValue("Own")}, {"_limits", limitsValue(9, std::nullopt)}}),
              GraphChange::edgeCreated(GraphID("e:own"), testing::relation("workspace", "spaces", "space"), Markup::root,
                                       GraphID("space:own"), {})});
  ws.addBoard("b3", "space:own");
  ws.addTask(taskID(1), {}, "b3");
  // Carried only from its creation: no limit change in the history.
  EXPECT_EQ(ws.view().board(GraphID("space:own")).limits, Limits::standard());
  ws.patch(GraphID("space:own"), JSONObject{{"_limits", limitsValue(7, 7)}});
  EXPECT_EQ(ws.view().board(GraphID("space:own")).limits, (Limits{7, 7}));
}

TEST_F(ScopeBoardTest, TheWorkspaceMergesEveryBoardOfEverySpace) {
  ws.addBoard("b2");
  ws.addBoard("b3", "space:other");
  ws.addTask(taskID(1));
  ws.addTask(taskID(2), {}, "b2");
  ws.addTask(taskID(3), {}, "b3");
  Board all = ws.view().board(Markup::root);
  EXPECT_EQ(all.items().size(), 3u);
  EXPECT_EQ(all.homes.at(uuid(3)), "b3");
  EXPECT_EQ(all.limits, (Limits{9, std::nullopt}));
  EXPECT_EQ(all.boardLimits.size(), 3u);
  EXPECT_EQ(ws.view().board(GraphID("space:other")).items().size(), 1u);
}

TEST_F(ScopeBoardTest, ATaskMovedBetweenBoardsKeepsOneItemAndItsNewHome) {
  ws.addBoard("b2");
  ws.addTask(taskID(1));
  ws.perform({GraphChange::edgeRemoved(GraphID("m:main>" + taskID(1).rawValue())),
              GraphChange::edgeCreated(GraphID("m2"), testing::relation("board", "tasks", "task"), GraphID("b2"),
                                       taskID(1), {})});
  Board space = ws.view().board(Markup::mainSpace);
  EXPECT_EQ(space.items().size(), 1u);
  EXPECT_EQ(space.homes.at(uuid(1)), "b2");
  EXPECT_TRUE(ws.view().board(Markup::mainBoard).items().empty());
  EXPECT_EQ(ws.view().board(Markup::mainBoard).removedItems().size(), 1u);
}

TEST_F(ScopeBoardTest, BlockersOfTasksOnTheBoard) {
  ws.addBoard("b2", "space:other");
  ws.addTask(taskID(1));                      // waits for 2 (unfinished, on another board) and 3 (done)
  ws.addTask(taskID(2), {}, "b2");
  ws.addTask(taskID(3), JSONObject{{"stage", JSONValue("done")}});
  ws.addTask(taskID(4), {}, "b2");            // waits for 1, but is not on "main"
  ws.addTask(taskID(5));                      // waits for 3 only: done
  for (auto [w, b] : {std::pair{1, 2}, {1, 3}, {4, 1}, {5, 3}}) {
    ws.perform(ws.view().addDependency(taskID(w), taskID(b)));
  }
  // A blocker that is not a UUID is left out; the entry stays.
  ws.perform({GraphChange::nodeCreated(GraphID("odd"), testing::taskType(),
                                       JSONObject{{"title", JSONValue("odd")}, {"stage", JSONValue("queue")}})});
  ws.perform({GraphChange::nodeCreated(taskID(6), testing::taskType(), JSONObject{{"title", JSONValue("six")}, {"stage", JSONValue("queue")}}),
              GraphChange::edgeCreated(GraphID("m6"), testing::relation("board", "tasks", "task"), Markup::mainBoard, taskID(6), {})});
  ws.perform(ws.view().addDependency(taskID(6), GraphID("odd")));
  Board main = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(main.blockers, (std::map<UUID, std::vector<UUID>>{{uuid(1), {uuid(2)}}, {uuid(6), {}}}));
}

TEST_F(ScopeBoardTest, TypesAndDefaultTypeOfTheScope) {
  ws.patch(Markup::mainBoard, JSONObject{{"_taskType", JSONValue("event")}});
  Board main = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(main.types.ids(), (std::vector<std::string>{"task", "event"}));
  EXPECT_EQ(main.defaultType, "event");
  EXPECT_EQ(main.known, std::nullopt);
}

TEST_F(ScopeBoardTest, AnIdentifierNamingNothingGivesAnEmptyBoard) {
  ws.addTask(taskID(1));
  Board none = ws.view().board(GraphID("nothing"));
  EXPECT_TRUE(none.items().empty());
  EXPECT_EQ(none.limits, Limits::standard());
  EXPECT_TRUE(none.boardLimits.empty());
  EXPECT_TRUE(none.homes.empty());
  EXPECT_TRUE(none.blockers.empty());
}

}  // namespace
}  // namespace ovra
