// A small workspace for the board-and-graph tests: the fresh base graph (the
// root, "space:main" and the board "main"), more spaces and boards on demand,
// and tasks made and changed by validated batches, each at its own moment.
#ifndef OVRA_TESTS_BOARD_FLOW_FIXTURE_H_
#define OVRA_TESTS_BOARD_FLOW_FIXTURE_H_

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "board/journal_event.h"
#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"

namespace ovra {

// Failures show events as journal lines (found by argument lookup).
inline void PrintTo(const JournalEvent& event, std::ostream* out) { *out << event.line(); }

}  // namespace ovra

namespace ovra::testing {

// A task identifier that reads as a UUID: 00000000-0000-0000-0000-0000000000NN.
inline GraphID taskID(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
  return GraphID(std::string(text));
}

inline UUID uuid(int n) { return *taskID(n).uuid(); }

inline const GraphID& taskType() {
  static const GraphID id = Meta::typeID("task");
  return id;
}
inline GraphID relation(const char* from, const char* key, const char* to) {
  return Meta::relationID(from, key, to);
}

class FlowWorkspace {
 public:
  static constexpr Date start = 1'700'000'000;

  FlowWorkspace() : graph_(Markup::fresh(start)) {}

  const Graph& graph() const { return graph_; }
  OvraGraph view() const { return OvraGraph(graph_); }
  // The moment of the next batch: one minute after the last.
  Date now() const { return now_; }

  // Performs one batch one minute after the previous one.
  void perform(const std::vector<GraphChange>& changes) { performAt(changes, now_ + 60); }
  // Performs one batch at a given moment (later batches count from it).
  void performAt(const std::vector<GraphChange>& changes, Date at) {
    now_ = at;
    graph_.perform(changes, now_);
  }
  // The moment of the last batch as the graph stored it (whole milliseconds).
  Date last() const { return graph_.events().back().at(); }

  // A board in a space (a new space when the space does not exist yet).
  void addBoard(const std::string& board, const std::string& space = "space:main") {
    std::vector<GraphChange> changes;
    if (!graph_.node(GraphID(space))) {
      changes.push_back(GraphChange::nodeCreated(GraphID(space), Meta::typeID("space"),
                                                 JSONObject{{"title", JSONValue(space)}}));
      changes.push_back(GraphChange::edgeCreated(GraphID("e:" + space), relation("workspace", "spaces", "space"),
                                                 Markup::root, GraphID(space), {}));
    }
    changes.push_back(GraphChange::nodeCreated(GraphID(board), Meta::typeID("board"),
                                               JSONObject{{"title", JSONValue(board)}}));
    changes.push_back(GraphChange::edgeCreated(GraphID("e:" + board), relation("space", "boards", "board"),
                                               GraphID(space), GraphID(board), {}));
    perform(changes);
  }

  // The changes that create a task with the values and put it on the board.
  static std::vector<GraphChange> taskChanges(const GraphID& id, JSONObject values,
                                              const std::string& board = "main") {
    if (!values.contains("title")) values.set("title", JSONValue("Task " + id.rawValue().substr(30)));
    if (!values.contains("stage")) values.set("stage", JSONValue("queue"));
    return {GraphChange::nodeCreated(id, taskType(), std::move(values)),
            GraphChange::edgeCreated(GraphID("m:" + board + ">" + id.rawValue()),
                                     relation("board", "tasks", "task"), GraphID(board), id, {})};
  }
  void addTask(const GraphID& id, JSONObject values = {}, const std::string& board = "main") {
    perform(taskChanges(id, std::move(values), board));
  }
  void patch(const GraphID& id, JSONObject values, std::optional<std::string> note = std::nullopt) {
    perform({GraphChange::nodePatched(id, std::move(values), std::move(note))});
  }

 private:
  Graph graph_;
  Date now_ = start;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_BOARD_FLOW_FIXTURE_H_
