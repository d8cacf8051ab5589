// The board of a scope is its flow replayed through the reducer, even though
// it is built without holding the flow: the same tasks with the same values
// for histories whose patches add, replace and drop user values.
#include <gtest/gtest.h>

#include <random>

#include "board/board.h"
#include "board/flow_projection.h"
#include "board/ovra_graph_board.h"
#include "flow_fixture.h"
#include "graph/graph_event.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/type_set.h"

namespace ovra {
namespace {

// Builds one random history of three tasks and compares, for three scopes, the board made by the
// view with a board replayed from the flow and task set of the same scope.
TEST(ScopeBoardReplayTest, TheBoardOfAScopeIsItsFlowReplayed) {
  const std::vector<JSONValue> values = {JSONValue("a"), JSONValue(), JSONValue(3), JSONValue("queue"),
                                         JSONValue("active"), JSONValue("2024-01-02T03:04:05Z")};
  const std::vector<std::string> keys = {"stage", "title", "notes", "size", "_startedAt", "_keptUntil", "x"};
  const std::vector<GraphID> tasks = {testing::taskID(1), testing::taskID(2), testing::taskID(3)};
  const GraphID holds = testing::relation("board", "tasks", "task");
  // The fixed seed repeats the same history on each run, so a failure can be reproduced.
  std::mt19937 random(11);
  // Keys and values are drawn independently, so a stage may receive a number or a date and a title
  // the word queue. Both ways of building the board must treat such values alike.
  auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]; };
  Graph graph = Markup::fresh(1000);
  std::vector<GraphEvent> events;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    events.emplace_back(1001 + t, GraphChange::nodeCreated(tasks[t], testing::taskType(),
                                                           JSONObject{{"title", JSONValue("T")}, {"size", JSONValue(1)}}));
    events.emplace_back(1001 + t, GraphChange::edgeCreated(GraphID("m" + std::to_string(t)), holds, Markup::mainBoard,
                                                           tasks[t], {}));
  }
  for (int i = 0; i < 300; ++i) {
    // Integer division gives each pair of steps one moment (2000, 2000, 2001, 2001), so the order
    // of events within a moment matters too.
    Date at = 2000 + i / 2;
    JSONObject patch{{pick(keys), pick(values)}, {pick(keys), pick(values)}, {pick(keys), pick(values)}};
    events.emplace_back(at, GraphChange::nodePatched(pick(tasks), patch));
    // Removals come at steps 25, 75 and so on, restorations 15 steps later. Each picks its task at
    // random, so a restoration may hit a task that was not removed, and some tasks may stay
    // removed at the end.
    if (i % 50 == 25) events.emplace_back(at, GraphChange::nodeRemoved(pick(tasks)));
    if (i % 50 == 40) events.emplace_back(at, GraphChange::nodeRestored(pick(tasks)));
  }
  graph.replay(std::move(events));
  OvraGraph view(graph);
  for (const GraphID& scope : {Markup::mainBoard, Markup::mainSpace, Markup::root}) {
    Board board = view.board(scope);
    Board replayed(view.flow(scope), view.taskSet(scope));
    // Each of the three tasks must be either present or removed. Without this check two empty
    // boards would pass the comparisons below.
    EXPECT_EQ(board.items().size(), tasks.size() - board.removedItems().size()) << scope;
    EXPECT_EQ(board.items(), replayed.items()) << scope;
    EXPECT_EQ(board.removedItems(), replayed.removedItems()) << scope;
    EXPECT_EQ(board.epochStart, replayed.epochStart) << scope;
  }
}

}  // namespace
}  // namespace ovra
