// A workspace for the timeline tests: the board fixture's base graph with
// projects, people, events and references made in one line each, and
// "waitsFor" edges made directly, so that stored data may hold a cycle.
#ifndef OVRA_TESTS_TIMELINE_TIMELINE_WORKSPACE_H_
#define OVRA_TESTS_TIMELINE_TIMELINE_WORKSPACE_H_

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "board/flow_fixture.h"
#include "board/ovra_graph_dependencies.h"
#include "board/timeline_error.h"
#include "graph/meta.h"
#include "model/markup.h"

namespace ovra {

inline void PrintTo(const GraphChange& change, std::ostream* out) { *out << change.json().serialized(); }

}  // namespace ovra

namespace ovra::timeline_test {

using testing::relation;
using testing::taskID;

// The TimelineError a call throws (a failure when it throws none).
inline TimelineError thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const TimelineError& error) {
    return error;
  }
  ADD_FAILURE() << "no TimelineError";
  return TimelineError::noDependencyRelation();
}

class TimelineWorkspace : public testing::FlowWorkspace {
 public:
  void addProject(const GraphID& id, JSONObject values = {}, const GraphID& space = Markup::mainSpace) {
    values.set("title", JSONValue("Project " + id.rawValue()));
    values.set("status", JSONValue("active"));
    perform({GraphChange::nodeCreated(id, Meta::typeID("project"), std::move(values)),
             GraphChange::edgeCreated(GraphID("in:" + id.rawValue()), relation("space", "projects", "project"),
                                      space, id, {})});
  }
  void addPerson(const GraphID& id) {
    perform({GraphChange::nodeCreated(id, Meta::typeID("person"), JSONObject{{"title", JSONValue("Ann")}}),
             GraphChange::edgeCreated(GraphID("in:" + id.rawValue()), relation("workspace", "people", "person"),
                                      Markup::root, id, {})});
  }
  // An event on the board (title and stage filled in).
  void addEvent(const GraphID& id, JSONObject values = {}, const std::string& board = "main") {
    if (!values.contains("title")) values.set("title", JSONValue("Event"));
    if (!values.contains("stage")) values.set("stage", JSONValue("queue"));
    perform({GraphChange::nodeCreated(id, Meta::typeID("event"), std::move(values)),
             GraphChange::edgeCreated(GraphID("m:" + board + ">" + id.rawValue()), relation("board", "tasks", "event"),
                                      GraphID(board), id, {})});
  }
  // The task's reference edge under "project" or "assignee".
  void refer(const GraphID& task, const char* key, const GraphID& target, const char* targetType) {
    perform({GraphChange::edgeCreated(GraphID("ref:" + task.rawValue() + ">" + target.rawValue()),
                                      relation("task", key, targetType), task, target, {})});
  }
  void wait(const GraphID& waiting, const GraphID& blocker) {
    perform({GraphChange::edgeCreated(TimelineDependency::edgeID(waiting, blocker),
                                      view().dependencyRelation()->id, waiting, blocker, {})});
  }
};

}  // namespace ovra::timeline_test

#endif  // OVRA_TESTS_TIMELINE_TIMELINE_WORKSPACE_H_
