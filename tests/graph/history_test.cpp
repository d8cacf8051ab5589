/*
 * Replays one node's life and checks the queries that look back over it: the steps of a single
 * field, the events of one element and the whole graph at an earlier moment. The fixture performs
 * five batches at moments 1 to 5, and the expected dates and counts below depend on them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph/field_change.h"
#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

// The text has to be a JSON object, because the result is dereferenced without a check.
JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.perform({GraphChange::nodeCreated("type:t", Meta::type(), obj(R"({"key":"t","title":"T"})"))}, 1);
    graph.perform({GraphChange::nodeCreated("n", "type:t", obj(R"({"title":"A","empty":null})"))}, 2);
    graph.perform({GraphChange::nodePatched("n", obj(R"({"title":"B"})"), "renamed")}, 3);
    graph.perform({GraphChange::nodePatched("n", obj(R"({"title":null,"other":1})"))}, 4);
    graph.perform({GraphChange::nodeRemoved("n")}, 5);
  }
  Graph graph;
};

TEST_F(HistoryTest, FieldHistory) {
  std::vector<FieldChange> expected = {
      {2, JSONValue("A"), std::nullopt},
      {3, JSONValue("B"), std::string("renamed")},
      {4, std::nullopt, std::nullopt},
  };
  // Deleting the title at 4 is a step with no value, while the node's removal at 5 adds no step.
  EXPECT_EQ(graph.fieldHistory("n", "title"), expected);
  // A created null is a present null; a key never set has no steps.
  EXPECT_EQ(graph.fieldHistory("n", "empty"), (std::vector<FieldChange>{{2, JSONValue::null(), std::nullopt}}));
  EXPECT_TRUE(graph.fieldHistory("n", "missing").empty());
  EXPECT_TRUE(graph.fieldHistory("nothing", "title").empty());
  EXPECT_NE(FieldChange({4, std::nullopt, std::nullopt}), FieldChange({4, JSONValue::null(), std::nullopt}));
}

TEST_F(HistoryTest, HistoryAndStamp) {
  std::vector<GraphEvent> events = graph.history("n");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].change().kind(), GraphChange::Kind::nodeCreated);
  EXPECT_EQ(events[3].change(), GraphChange::nodeRemoved("n"));
  // Node n has four events, the last at 5. The built-in type below has a count of zero and no
  // moment, because it exists without an event.
  EXPECT_EQ(graph.historyStamp("n"), (Graph::HistoryStamp{4, 5.0}));
  EXPECT_EQ(graph.historyStamp(Meta::type()), (Graph::HistoryStamp{0, std::nullopt}));
  EXPECT_TRUE(graph.history(Meta::relation()).empty());
}

TEST_F(HistoryTest, StateAtAMoment) {
  Graph early = graph.state(0.5);
  EXPECT_TRUE(early == Graph());
  Graph atThree = graph.state(3);  // an event dated exactly then is part of it
  // The fixture's events at 1, 2 and 3 count; those at 4 and 5 do not.
  EXPECT_EQ(atThree.events().size(), 3u);
  EXPECT_EQ(atThree.node("n")->string("title"), "B");
  EXPECT_EQ(atThree.skipped(), 0);
  Graph all = graph.state(100);
  EXPECT_TRUE(all == graph);

  // A filter, not a cut: an event applied later but dated earlier counts,
  // and one that no longer applies is skipped.
  Graph odd = graph;
  odd.perform({GraphChange::nodeCreated("late", "type:t", obj("{}"))}, 10);
  odd.apply(GraphEvent(2.5, GraphChange::nodePatched("late", obj(R"({"x":1})"))));
  odd.apply(GraphEvent(2.5, GraphChange::nodeCreated("early", "type:t", obj("{}"))));
  Graph past = odd.state(3);
  EXPECT_TRUE(past.node("early").has_value());
  EXPECT_FALSE(past.nodes().contains("late"));
  // The creation of "late" at 10 falls outside, so its patch dated 2.5 finds no node and is the
  // one skipped event. The creation of "early", also dated 2.5, applies.
  EXPECT_EQ(past.skipped(), 1);
}

}  // namespace
}  // namespace ovra
