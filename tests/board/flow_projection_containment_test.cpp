// The flow projection tells a comment only under a task and a note only under
// a board of the scope: the other way round, the same containment emits
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "board/journal_event.h"
#include "flow_fixture.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;

// A containment relation between two base types.
GraphChange containment(const char* from, const char* key, const char* to) {
  return GraphChange::edgeCreated(Meta::relationID(from, key, to), Meta::relation(), Meta::typeID(from),
                                  Meta::typeID(to),
                                  JSONObject{{"key", JSONValue(key)}, {"title", JSONValue(key)},
                                             {"many", JSONValue(true)}, {"contains", JSONValue(true)}});
}

GraphChange withText(const char* id, const char* type) {
  return GraphChange::nodeCreated(GraphID(id), Meta::typeID(type), JSONObject{{"text", JSONValue("t")}});
}

TEST(FlowProjectionContainment, ANoteUnderATaskOrACommentUnderABoardEmitsNothing) {
  FlowWorkspace ws;
  ws.perform({containment("task", "memos", "note"), containment("board", "remarks", "comment")});
  const GraphID task = taskID(1);
  ws.addTask(task);
  const std::vector<JournalEvent> before = ws.view().flow(Markup::mainBoard);
  ASSERT_EQ(before.size(), 1u);  // added

  ws.perform({withText("n1", "note"),
              GraphChange::edgeCreated(GraphID("tn"), Meta::relationID("task", "memos", "note"), task,
                                       GraphID("n1"), {})});
  ws.perform({withText("c1", "comment"),
              GraphChange::edgeCreated(GraphID("bc"), Meta::relationID("board", "remarks", "comment"),
                                       Markup::mainBoard, GraphID("c1"), {})});
  ASSERT_EQ(ws.graph().edges().find(GraphID("bc"))->isRemoved(), false);
  EXPECT_EQ(ws.view().flow(Markup::mainBoard), before);
  EXPECT_EQ(ws.view().flow(Markup::mainSpace), before);
}

}  // namespace
}  // namespace ovra
