/*
 * Checks undo(), which takes a finished transaction and a graph and returns the changes that would
 * revert it without overwriting later edits. A patched member is reverted only while the graph
 * still holds what the transaction wrote, whereas creations, removals and restores are reverted
 * regardless. The result is only a plan: it takes effect when passed to graph.perform, which may
 * still refuse it.
 */
#include "graph/undo.h"

#include <gtest/gtest.h>

#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using Changes = std::vector<GraphChange>;

JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

class UndoTest : public ::testing::Test {
 protected:
  // The type must come first in the list because the node is created with it. The tests start from
  // a = 1 and b = 7.
  void SetUp() override {
    graph.perform({GraphChange::nodeCreated("type:t", Meta::type(), obj(R"({"key":"t","title":"T"})")),
                   GraphChange::nodeCreated("n", "type:t", obj(R"({"a":1,"b":7})"))},
                  1);
  }
  JSONValue valueOf(const char* key) const {
    const JSONValue* v = graph.node("n")->values.get(key);
    return v ? *v : JSONValue("<absent>");
  }
  Graph graph;
};

TEST_F(UndoTest, KeepsOnlyMembersStillHoldingWhatTheTransactionWrote) {
  GraphTransaction tx = graph.perform({GraphChange::nodePatched("n", obj(R"({"a":2})"))}, 2);
  EXPECT_EQ(undo(tx, graph), Changes{GraphChange::nodePatched("n", obj(R"({"a":1})"))});

  // Graph copies let two different later edits start from the same state, the one right after the
  // transaction.
  Graph later = graph;
  later.perform({GraphChange::nodePatched("n", obj(R"({"a":3})"))}, 3);
  EXPECT_TRUE(undo(tx, later).empty());
  Graph deleted = graph;
  deleted.perform({GraphChange::nodePatched("n", obj(R"({"a":null})"))}, 3);
  EXPECT_TRUE(undo(tx, deleted).empty());
}

TEST_F(UndoTest, DeletedMembersComeBackWhileStillAbsent) {
  GraphTransaction tx = graph.perform({GraphChange::nodePatched("n", obj(R"({"b":null})"))}, 2);
  EXPECT_EQ(undo(tx, graph), Changes{GraphChange::nodePatched("n", obj(R"({"b":7})"))});
  // The transaction deleted "b", so any value there now is a later edit: putting back 7 would
  // overwrite the 8.
  graph.perform({GraphChange::nodePatched("n", obj(R"({"b":8})"))}, 3);
  EXPECT_TRUE(undo(tx, graph).empty());
}

TEST_F(UndoTest, TwoPatchesOfOneKeyUndoTogether) {
  GraphTransaction tx = graph.perform({GraphChange::nodePatched("n", obj(R"({"a":2})")),
                                       GraphChange::nodePatched("n", obj(R"({"a":3})"))},
                                      2);
  // Inverses run newest first: 3 back to 2, then 2 back to 1. The second step looks for a 2 that
  // the graph does not hold yet, so it cannot be judged by the current value alone.
  Changes expected = {GraphChange::nodePatched("n", obj(R"({"a":2})")),
                      GraphChange::nodePatched("n", obj(R"({"a":1})"))};
  EXPECT_EQ(undo(tx, graph), expected);
  Graph undone = graph;
  undone.perform(undo(tx, undone), 3);
  EXPECT_EQ(undone.node("n")->values, obj(R"({"a":1,"b":7})"));
  // The graph now holds 2, which is what the first patch wrote, but the transaction ended at 3.
  // The later edit therefore blocks both steps, not just one.
  graph.perform({GraphChange::nodePatched("n", obj(R"({"a":2})"))}, 3);
  EXPECT_TRUE(undo(tx, graph).empty());
}

TEST_F(UndoTest, PartlyOverwrittenPatchKeepsTheRest) {
  GraphTransaction tx = graph.perform({GraphChange::nodePatched("n", obj(R"({"a":2,"b":3})"))}, 2);
  graph.perform({GraphChange::nodePatched("n", obj(R"({"b":4})"))}, 3);
  // "a" still holds the 2 written by the transaction and goes back to 1; "b" holds 4 instead of 3
  // and is left out.
  EXPECT_EQ(undo(tx, graph), Changes{GraphChange::nodePatched("n", obj(R"({"a":1})"))});
}

TEST_F(UndoTest, StructuralInversesStay) {
  GraphTransaction tx = graph.perform({GraphChange::nodeCreated("m", "type:t", obj(R"({"x":1})")),
                                       GraphChange::nodePatched("m", obj(R"({"x":2})"))},
                                      2);
  // The patch is undone before the node is removed, since a removed node could no longer be
  // patched.
  Changes expected = {GraphChange::nodePatched("m", obj(R"({"x":1})")), GraphChange::nodeRemoved("m")};
  EXPECT_EQ(undo(tx, graph), expected);

  GraphTransaction structural = graph.perform({GraphChange::nodeRemoved("m"), GraphChange::nodeRestored("m")}, 3);
  EXPECT_EQ(undo(structural, graph), structural.undo);
  EXPECT_TRUE(undo(GraphTransaction{}, graph).empty());

  // A structural inverse that no longer fits fails when performed, changing nothing.
  graph.perform({GraphChange::nodeRemoved("m")}, 4);
  // Kept to show that a refused perform is all or nothing: the patch ahead of the removal must not
  // remain applied either.
  Graph before = graph;
  EXPECT_THROW(graph.perform(undo(tx, graph), 5), GraphError);
  EXPECT_TRUE(graph == before);
}

TEST_F(UndoTest, AgainstAGraphWithoutTheElementOnlyDeletionsRemain) {
  GraphTransaction tx = graph.perform({GraphChange::nodePatched("n", obj(R"({"a":2,"b":null})"))}, 2);
  Graph other;
  // With no such node, "a" cannot hold the written 2 and is dropped, while "b" counts as still
  // absent, so its old value stays in the plan.
  EXPECT_EQ(undo(tx, other), Changes{GraphChange::nodePatched("n", obj(R"({"b":7})"))});
}

}  // namespace
}  // namespace ovra
