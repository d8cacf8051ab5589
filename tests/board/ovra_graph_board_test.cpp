// The board of a scope: a board, a space and the workspace, rebuilt from
// hand-written graph histories.
#include <gtest/gtest.h>

#include <random>

#include "board/ovra_graph_board.h"
#include "board/ovra_graph_dependencies.h"
#include "flow_fixture.h"
#include "graph/graph_event.h"
#include "model/role.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;
using testing::uuid;

// Builds a value for "_limits". Without a waiting limit the key is left out, not set to null, and
// a board reads the gap as no limit.
JSONValue limitsValue(int active, std::optional<int> waiting) {
  JSONObject object{{"active", JSONValue(active)}};
  if (waiting) object.set("waiting", JSONValue(*waiting));
  return JSONValue(object);
}

// Each test changes its own workspace through events and then asks ws.view() for a Board rebuilt
// from the graph. The view is fetched anew after changes, so each Board reflects the history up to
// that call.
class ScopeBoardTest : public ::testing::Test {
 protected:
  // The space "space:main" with the boards "main" (2 / 1) and "b2" (4 / none).
  void twoBoards() {
    // The second board has to exist before its limits can be patched.
    ws.addBoard("b2");
    ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(2, 1)}});
    ws.patch(GraphID("b2"), JSONObject{{"_limits", limitsValue(4, std::nullopt)}});
  }
  FlowWorkspace ws;
};

TEST_F(ScopeBoardTest, ABoardTakesItsLimitsFromItsHistory) {
  ws.addTask(taskID(1));
  // No limits have been set so far, so the standard ones apply. homes and boardLimits describe the
  // boards inside a wider scope, so they stay empty for a single board.
  Board before = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(before.limits, Limits::standard());
  EXPECT_TRUE(before.homes.empty());
  EXPECT_TRUE(before.boardLimits.empty());
  ASSERT_EQ(before.items().size(), 1u);
  EXPECT_EQ(before.items().at(uuid(1)).title(), "Task 000001");
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(5, 2)}});
  // The later value replaces the earlier one as a whole: leaving out the waiting limit drops the 2
  // instead of keeping it.
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", limitsValue(4, std::nullopt)}});
  Board after = ws.view().board(Markup::mainBoard);
  EXPECT_EQ(after.limits, (Limits{4, std::nullopt}));
  // The epoch starts with the latest limit change, not with the task added before it.
  EXPECT_EQ(after.epochStart, ws.last());
}

TEST_F(ScopeBoardTest, ASpaceCombinesTheLimitsOfItsBoards) {
  twoBoards();
  ws.addTask(taskID(1));
  // ws.last() moves on with later changes, so the moment of the first task is kept before the
  // second one is added.
  Date first = ws.last();
  ws.addTask(taskID(2), {}, "b2");
  Board space = ws.view().board(Markup::mainSpace);
  // Active limits add up, 2 + 4 = 6. One board without a waiting limit leaves the whole space
  // without one, even though "main" has 1.
  EXPECT_EQ(space.limits, (Limits{6, std::nullopt}));
  EXPECT_EQ(space.epochStart, first);
  EXPECT_EQ(space.boardLimits, (std::map<std::string, Limits>{{"b2", Limits{4, std::nullopt}}, {"main", Limits{2, 1}}}));
  EXPECT_EQ(space.homes, (std::map<UUID, std::string>{{uuid(1), "main"}, {uuid(2), "b2"}}));
  EXPECT_EQ(space.items().size(), 2u);
}

TEST_F(ScopeBoardTest, AnEmptySpaceShowsItsCombinedLimitsBeforeItsFirstTask) {
  twoBoards();
  // The combined limits come from the boards alone, but the epoch start needs a task, so it is
  // still unset here.
  Board empty = ws.view().board(Markup::mainSpace);
  EXPECT_EQ(empty.limits, (Limits{6, std::nullopt}));
  EXPECT_FALSE(empty.epochStart);
  EXPECT_EQ(empty.boardLimits.size(), 2u);
  ws.addTask(taskID(1));
  EXPECT_EQ(ws.view().board(Markup::mainSpace).limits, (Limits{6, std::nullopt}));
}

TEST_F(ScopeBoardTest, AScopeWithItsOwnLimitsFollowsTheirHistory) {
  twoBoards();
  // The new space carries its limits in the creation itself, and the edge from the root hangs it
  // into the workspace in the same step.
  ws.perform({GraphChange::nodeCreated(GraphID("space:own"), Meta::typeID("space"),
                                       JSONObject{{"title", JSONValue("Own")}, {"_limits", limitsValue(9, std::nullopt)}}),
              GraphChange::edgeCreated(GraphID("e:own"), testing::relation("workspace", "spaces", "space"), Markup::root,
                                       GraphID("space:own"), {})});
  ws.addBoard("b3", "space:own");
  ws.addTask(taskID(1), {}, "b3");
  // Carried only from its creation: no limit change in the history.
  EXPECT_EQ(ws.view().board(GraphID("space:own")).limits, Limits::standard());
  // This patch is the first limit change in the history of the space, so from here on its own 7
  // and 7 apply in place of the standard limits.
  ws.patch(GraphID("space:own"), JSONObject{{"_limits", limitsValue(7, 7)}});
  EXPECT_EQ(ws.view().board(GraphID("space:own")).limits, (Limits{7, 7}));
}

TEST_F(ScopeBoardTest, TheWorkspaceMergesEveryBoardOfEverySpace) {
  ws.addBoard("b2");
  // "b3" hangs under a second space, so only the root sees all three boards; the last check shows
  // that the other space sees just its own task.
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
  // A move is two changes performed together: the old containment edge goes, and a new one puts
  // the same task on "b2". The id of the old edge follows the pattern "m:", board, ">", task.
  ws.perform({GraphChange::edgeRemoved(GraphID("m:main>" + taskID(1).rawValue())),
              GraphChange::edgeCreated(GraphID("m2"), testing::relation("board", "tasks", "task"), GraphID("b2"),
                                       taskID(1), {})});
  Board space = ws.view().board(Markup::mainSpace);
  EXPECT_EQ(space.items().size(), 1u);
  EXPECT_EQ(space.homes.at(uuid(1)), "b2");
  // The old board no longer lists the task among its items but still remembers it as removed,
  // while the space above shows one item throughout.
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
  // Each pair reads waiting task, then blocker, so {4, 1} makes task 4 wait for task 1. The first
  // element spells out std::pair to give the bare braces after it their type.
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
  // Task 1 keeps only 2, because 3 is done. Task 5 has no entry, as its single blocker is done,
  // and task 4 is missing because it lives on "b2". Task 6 has an empty list, which therefore does
  // not mean that it is free to go on.
  EXPECT_EQ(main.blockers, (std::map<UUID, std::vector<UUID>>{{uuid(1), {uuid(2)}}, {uuid(6), {}}}));
}

TEST_F(ScopeBoardTest, TypesAndDefaultTypeOfTheScope) {
  ws.patch(Markup::mainBoard, JSONObject{{"_taskType", JSONValue("event")}});
  Board main = ws.view().board(Markup::mainBoard);
  // Both types stay on offer in the same order; the patch changes only which of them is the
  // default.
  EXPECT_EQ(main.types.ids(), (std::vector<std::string>{"task", "event"}));
  EXPECT_EQ(main.defaultType, "event");
  EXPECT_EQ(main.known, std::nullopt);
}

TEST_F(ScopeBoardTest, AnIdentifierNamingNothingGivesAnEmptyBoard) {
  ws.addTask(taskID(1));
  // An unknown identifier is no error: it gives the standard limits and empty collections, and the
  // task on "main" must not show up in them.
  Board none = ws.view().board(GraphID("nothing"));
  EXPECT_TRUE(none.items().empty());
  EXPECT_EQ(none.limits, Limits::standard());
  EXPECT_TRUE(none.boardLimits.empty());
  EXPECT_TRUE(none.homes.empty());
  EXPECT_TRUE(none.blockers.empty());
}

// The home of a task is the board of the scope whose containment edge holds
// it, the later board (then the later child) when several do: read here
// straight from the graph's children, over random histories of joins,
// moves, removals, restores, retypes and two task nodes spelling one UUID.
TEST(ScopeBoardHomesTest, HomesFollowTheGraphWhateverTheHistory) {
  const GraphID holds = testing::relation("board", "tasks", "task");
  const std::vector<GraphID> boardIDs = {Markup::mainBoard, GraphID("b2"), GraphID("b3")};
  std::vector<GraphID> tasks;
  for (int n = 1; n <= 8; ++n) tasks.push_back(testing::taskID(n));
  // Two nodes spelling one UUID, in lower and in upper case.
  tasks.push_back(GraphID("0000000a-0000-0000-0000-000000000001"));
  tasks.push_back(GraphID("0000000A-0000-0000-0000-000000000001"));
  // The seed sets both the random choices and the length of the history: 2 * seed steps, so 2 for
  // the first and 80 for the last. A failure prints its seed, which is enough to repeat the case.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    testing::FlowWorkspace ws;
    ws.addBoard("b2");
    ws.addBoard("b3", "space:other");
    Graph graph = ws.graph();
    std::mt19937 random(seed);
    // Draws evenly from 0 to n - 1. n must not be 0, since n - 1 would wrap around to a huge
    // bound.
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::vector<GraphEvent> events;
    Date at = 2'000'000'000;
    // All task nodes are created before the random steps, so each join below names a node that has
    // existed at some point.
    for (const GraphID& task : tasks) {
      events.emplace_back(at += 1, GraphChange::nodeCreated(task, testing::taskType(),
                                                            JSONObject{{"title", JSONValue("t")}, {"stage", JSONValue("queue")}}));
    }
    // Each spelling of the one UUID on a board of its own: the later board wins.
    events.emplace_back(at += 1, GraphChange::edgeCreated(GraphID("u1"), holds, boardIDs[seed % 3], tasks[8], {}));
    // Seed 1 puts the lower-case node on "b2" and the upper-case one on "b3"; seed 2 uses "b3" and
    // then "main", so the order of the two joins and the order of the boards do not always agree.
    events.emplace_back(at += 1, GraphChange::edgeCreated(GraphID("u2"), holds, boardIDs[(seed + 1) % 3], tasks[9], {}));
    // Short histories seldom hold a task twice; long ones nearly always do.
    for (unsigned i = 0; i < 2 * seed; ++i) {
      const GraphID& task = tasks[below(tasks.size())];
      // Only 14 edge names serve up to 80 steps, so later steps often hit an edge that is already
      // there, already removed or not yet created.
      GraphID edge(std::string("m").append(std::to_string(below(14))));
      switch (below(6)) {
        case 0: case 1:
          events.emplace_back(at += 1, GraphChange::edgeCreated(edge, holds, boardIDs[below(3)], task, {}));
          break;
        case 2: events.emplace_back(at += 1, GraphChange::edgeRemoved(edge)); break;
        case 3: events.emplace_back(at += 1, GraphChange::edgeRestored(edge)); break;
        case 4:
          events.emplace_back(at += 1, below(2) == 0 ? GraphChange::nodeRemoved(task) : GraphChange::nodeRestored(task));
          break;
        default:
          // One retype in four, on average, makes the node a note; the others set the task type,
          // which also undoes an earlier change to a note.
          events.emplace_back(at += 1, GraphChange::nodeRetyped(task, below(4) == 0 ? Meta::typeID("note") : testing::taskType()));
          break;
      }
    }
    graph.replay(std::move(events));
    OvraGraph view(graph);
    for (const GraphID& scope : {Markup::root, Markup::mainSpace}) {
      // Works out the homes without asking a Board. Boards and their children are visited in
      // order, and plain assignment lets a later hit overwrite an earlier one. Both spellings of
      // the shared UUID fall on one key, so they compete for a single entry. A child counts only
      // if its type is known and has the task role, and its id reads as a UUID.
      std::map<UUID, std::string> expected;
      for (const Node& board : view.boardsInScope(scope)) {
        for (const Node* child : graph.childNodes(board.id)) {
          std::optional<TypeInfo> type = graph.type(child->type);
          std::optional<UUID> id = child->id.uuid();
          if (type && type->has(Role::task) && id) expected[*id] = board.id.rawValue();
        }
      }
      EXPECT_EQ(view.board(scope).homes, expected) << "seed " << seed << ", scope " << scope;
    }
  }
}

}  // namespace
}  // namespace ovra

namespace ovra {
namespace {

// Histories full of odd values, dangling ends and events that do not apply
// (replay skips them): the flow and the board of every scope never fail.
TEST(ScopeBoardRobustnessTest, OddHistoriesNeverFail) {
  // Values are drawn without regard to the key, so "_startedAt" may get true and "_limits" a
  // string. A few pairs, such as "stage" with "active", are well formed, which mixes valid state
  // into the odd one.
  const std::vector<JSONValue> odd = {JSONValue(5),       JSONValue("active"), JSONValue("2024-13-01T00:00:00Z"),
                                      JSONValue(),        JSONValue(true),     JSONValue(JSONValue::Array{}),
                                      JSONValue("done"),  JSONValue(-1e300),   JSONValue(JSONObject{{"active", JSONValue(0)}})};
  const std::vector<std::string> keys = {"stage", "_startedAt", "_keptUntil", "_rank", "_limits", "title", "text"};
  // The same list feeds the events and the scopes read at the end, so the main board, its space
  // and even the root can be removed or retyped before they are asked for a board.
  const std::vector<GraphID> ids = {testing::taskID(1), testing::taskID(2), GraphID("n"), GraphID("c"),
                                    Markup::mainBoard,  GraphID("b2"),      Markup::mainSpace, Markup::root};
  const std::vector<GraphID> types = {testing::taskType(), Meta::typeID("comment"), Meta::typeID("note"),
                                      Meta::typeID("board"), GraphID("type:none")};
  const std::vector<GraphID> relations = {testing::relation("board", "tasks", "task"),
                                          testing::relation("task", "comments", "comment"),
                                          testing::relation("board", "notes", "note"),
                                          testing::relation("space", "boards", "board"), GraphID("rel:none")};
  // One fixed seed, so repeated runs of the same build draw the same history.
  std::mt19937 random(7);
  // Returns a copy of the chosen element. The list must not be empty, or size() - 1 would wrap
  // around.
  auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]; };
  Graph graph = Markup::fresh(1000);
  std::vector<GraphEvent> events;
  for (int i = 0; i < 600; ++i) {
    // Whole-number division: steps 0, 1 and 2 fall at 2000, the next three at 2001.
    Date at = 2000 + (i / 3);  // several changes share a moment
    JSONObject values{{pick(keys), pick(odd)}, {pick(keys), pick(odd)}};
    // 40 names against 9 kinds of step let the same edge meet different events: "e3" is created at
    // step 3, restored at step 123 and removed at step 203.
    std::string edge = std::string("e").append(std::to_string(i % 40));
    switch (i % 9) {
      case 0: events.emplace_back(at, GraphChange::nodeCreated(pick(ids), pick(types), values)); break;
      case 1: case 2: events.emplace_back(at, GraphChange::nodePatched(pick(ids), values, std::string("why"))); break;
      case 3: events.emplace_back(at, GraphChange::edgeCreated(GraphID(edge), pick(relations), pick(ids), pick(ids), values)); break;
      case 4: events.emplace_back(at, GraphChange::edgePatched(GraphID(edge), values)); break;
      case 5: events.emplace_back(at, GraphChange::edgeRemoved(GraphID(edge))); break;
      case 6: events.emplace_back(at, GraphChange::edgeRestored(GraphID(edge))); break;
      case 7: events.emplace_back(at, GraphChange::nodeRemoved(pick(ids))); break;
      default: events.emplace_back(at, GraphChange::nodeRetyped(pick(ids), pick(types))); break;
    }
  }
  // Taken before the replay, so the check below counts only what the replay adds.
  std::size_t before = graph.events().size();
  graph.replay(std::move(events));
  // These two checks guard the test itself: if almost nothing applied, or almost nothing was
  // skipped, the loop over the scopes would prove little.
  ASSERT_GT(graph.events().size(), before + 60);  // many applied, many skipped
  ASSERT_GT(graph.skipped(), 100);
  OvraGraph view(graph);
  // Tasks and plain names are asked as scopes too; even they must yield a board and a flow without
  // throwing.
  for (const GraphID& scope : ids) {
    EXPECT_NO_THROW({
      Board board = view.board(scope);
      std::vector<JournalEvent> flow = view.flow(scope);
      (void)board;
      (void)flow;
    }) << scope;
  }
}

}  // namespace
}  // namespace ovra
