// A workspace for the window tests: the fresh base graph with one schedule
// "Week" in the main space, windows added to it on demand, and the board
// fixture's tasks, each batch performed at its own moment.
#ifndef OVRA_TESTS_ZONES_ZONE_FIXTURE_H_
#define OVRA_TESTS_ZONES_ZONE_FIXTURE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "board/flow_fixture.h"
#include "graph/graph_change.h"
#include "graph/meta.h"

namespace ovra::testing {

// A window identifier: window-NN.
inline GraphID windowID(int n) { return GraphID("window-" + std::to_string(n)); }

inline const GraphID& scheduleID() {
  static const GraphID id("schedule-week");
  return id;
}

class ZoneWorkspace : public FlowWorkspace {
 public:
  ZoneWorkspace() {
    perform({GraphChange::nodeCreated(scheduleID(), Meta::typeID("schedule"), JSONObject{{"title", "Week"}}),
             GraphChange::edgeCreated(GraphID("e:schedule"), relation("space", "schedules", "schedule"),
                                      GraphID("space:main"), scheduleID(), {})});
  }

  void addWindow(const GraphID& id, const std::string& start = "09:00", const std::string& end = "10:00") {
    perform({GraphChange::nodeCreated(id, Meta::typeID("zone"),
                                      JSONObject{{"title", JSONValue("Window " + id.rawValue())},
                                                 {"start", JSONValue(start)},
                                                 {"end", JSONValue(end)}}),
             GraphChange::edgeCreated(GraphID("e:" + id.rawValue()), relation("schedule", "zones", "zone"),
                                      scheduleID(), id, {})});
  }

  // The graph with one event applied without checks (for stored states the
  // planners never make).
  Graph applied(const GraphChange& change, Date at) const {
    Graph copy = graph();
    copy.apply(GraphEvent(at, change));
    return copy;
  }
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_ZONES_ZONE_FIXTURE_H_
