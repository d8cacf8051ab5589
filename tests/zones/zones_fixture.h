// A workspace graph for the zones tests: the base markup with schedules,
// windows and their edges applied structurally (values unchecked, so stored
// defects can be planted), each created at a chosen moment.
#ifndef OVRA_TESTS_ZONES_ZONES_FIXTURE_H_
#define OVRA_TESTS_ZONES_ZONES_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "graph/graph.h"
#include "model/markup.h"
#include "model/ovra_graph.h"

namespace ovra::zones_test {

class ZonesGraph {
 public:
  ZonesGraph() : graph_(Markup::fresh(0)) {}

  // A node of the type with `typeKey`, created at `at`, with its values.
  GraphID node(const char* id, const char* typeKey, JSONObject values, Date at = 1) {
    apply(at, GraphChange::nodeCreated(GraphID(id), GraphID(std::string("type:") + typeKey), std::move(values)));
    return GraphID(id);
  }
  // A schedule in `space` (none when empty).
  GraphID schedule(const char* id, JSONObject values, Date at = 1, const char* space = "space:main") {
    node(id, "schedule", std::move(values), at);
    if (*space != '\0') link(GraphID(space), "schedules", GraphID(id));
    return GraphID(id);
  }
  // A window in `schedule` (none when empty).
  GraphID window(const char* id, const char* schedule, JSONObject values) {
    node(id, "zone", std::move(values));
    if (*schedule != '\0') link(GraphID(schedule), "zones", GraphID(id));
    return GraphID(id);
  }
  // An edge of the relation `key` between the two nodes' types.
  void link(const GraphID& from, const char* key, const GraphID& to) {
    std::optional<RelationInfo> relation =
        graph_.relation(graph_.typeOf(from)->id, key, graph_.typeOf(to)->id);
    ASSERT_TRUE(relation) << key;
    apply(1, GraphChange::edgeCreated(GraphID(from.rawValue() + ">" + to.rawValue() + ":" + key), relation->id,
                                      from, to, {}));
  }
  void remove(const char* id) { apply(2, GraphChange::nodeRemoved(GraphID(id))); }

  OvraGraph view() const { return OvraGraph(graph_); }
  const Graph& graph() const { return graph_; }

 private:
  void apply(Date at, GraphChange change) { graph_.apply(GraphEvent(at, std::move(change))); }
  Graph graph_;
};

}  // namespace ovra::zones_test

#endif  // OVRA_TESTS_ZONES_ZONES_FIXTURE_H_
