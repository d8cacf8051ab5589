// Test support for the workspace: options with a fixed clock, and small
// graph batches that make boards.
#ifndef OVRA_TESTS_WORKSPACE_WORKSPACE_FIXTURE_H_
#define OVRA_TESTS_WORKSPACE_WORKSPACE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_change.h"
#include "platform/file_fault_env.h"
#include "workspace/workspace.h"

namespace ovra::fixture {

// Options whose clock always reads `now`; no flushes (tests need no
// durability against power loss).
inline Workspace::Options options(Date now) {
  Workspace::Options options;
  options.flush = false;
  options.clock = [now] { return now; };
  return options;
}

inline std::vector<GraphEvent> eventsOf(const Graph& graph) {
  return std::vector<GraphEvent>(graph.events().begin(), graph.events().end());
}

// A board node `id` titled as its id, contained by `space`.
inline std::vector<GraphChange> boardChanges(const std::string& id, const std::string& space) {
  JSONObject values;
  values.set("title", JSONValue(id));
  return {GraphChange::nodeCreated(GraphID(id), "type:board", values),
          GraphChange::edgeCreated(GraphID("in:" + id), "rel:space.boards.board", GraphID(space),
                                   GraphID(id), JSONObject())};
}

// A workspace in a scratch folder whose file calls go through a FaultyEnv,
// its clock starting at `firstMoment` and one second later at every reading (so
// that actions are ordered in time).
class FaultyWorkspace : public ::testing::Test {
 public:
  static constexpr Date firstMoment = 1'700'000'000.5;

 protected:
  testing::TempFolder folder;
  testing::FaultyEnv env;
  Date clock = firstMoment;
  Workspace workspace{folder.path(), ticking()};

  Workspace::Options ticking() {
    Workspace::Options options = fixture::options(firstMoment);
    options.env = &env;
    options.clock = [this] { return clock += 1; };
    return options;
  }
  std::string journal() const { return testing::readBytes(folder.file("graph.jsonl")); }
};

}  // namespace ovra::fixture

#endif  // OVRA_TESTS_WORKSPACE_WORKSPACE_FIXTURE_H_
