// The demo's graph passes on graphs other than the sample: what they leave
// out when the sample's titles, types or spaces are missing.
#include <gtest/gtest.h>

#include <vector>

#include "demo/demo_data.h"
#include "graph/graph_change.h"
#include "model/markup.h"
#include "model/ovra_graph.h"

namespace ovra {
namespace {

constexpr Date kNow = 1'761'292'800;

const Calendar& utc() {
  static const Calendar calendar(TimeZone::utc());
  return calendar;
}

TEST(DemoPassesTest, AGraphWithoutTheSampleGetsOnlyThePlaces) {
  const OvraGraph fresh(Markup::fresh(kNow));
  const auto events = DemoData::events(fresh, kNow, utc());
  // Five places, each followed by its edge from the workspace; no space of
  // the event table exists and no link title is there.
  ASSERT_EQ(events.size(), 10u);
  for (std::size_t i = 0; i < events.size(); i += 2) {
    EXPECT_EQ(events[i].kind(), GraphChange::Kind::nodeCreated);
    const auto* edge = events[i + 1].as<GraphChange::EdgeCreated>();
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->from, GraphID("workspace"));
    EXPECT_EQ(edge->to, events[i].as<GraphChange::NodeCreated>()->id);
  }
  EXPECT_TRUE(DemoData::colors(fresh).empty());
  EXPECT_TRUE(DemoData::timeline(fresh, kNow, utc()).empty());
  EXPECT_TRUE(DemoData::schedules(fresh, kNow, utc()).empty());
  EXPECT_TRUE(DemoData::zoneTasks(fresh, kNow).empty());
  EXPECT_TRUE(DemoData::zoneFacts(fresh, kNow, utc()).empty());
}

TEST(DemoPassesTest, WithoutAnEventTypeTheEventsPassPlansNothing) {
  Graph graph = Markup::fresh(kNow);
  graph.perform({GraphChange::nodeRemoved(GraphID("type:event"))}, kNow);
  const OvraGraph withoutEvents(graph);
  EXPECT_TRUE(DemoData::events(withoutEvents, kNow, utc()).empty());
}

}  // namespace
}  // namespace ovra
