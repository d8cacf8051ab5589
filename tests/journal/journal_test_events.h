// Small journals for the journal, reader and cache tests: a task type and
// tasks of it.
#ifndef OVRA_TESTS_JOURNAL_JOURNAL_TEST_EVENTS_H_
#define OVRA_TESTS_JOURNAL_JOURNAL_TEST_EVENTS_H_

#include <string>

#include "graph/graph_event.h"

namespace ovra::testing {

inline GraphEvent typeEvent() {
  return GraphEvent(1, GraphChange::nodeCreated(GraphID("type:task"), GraphID("meta:type"),
                                                JSONObject{{"key", JSONValue("task")}}));
}

inline GraphEvent task(const std::string& id, double at = 2) {
  return GraphEvent(at, GraphChange::nodeCreated(GraphID(id), GraphID("type:task"),
                                                 JSONObject{{"title", JSONValue(id)}}));
}

}  // namespace ovra::testing

#endif  // OVRA_TESTS_JOURNAL_JOURNAL_TEST_EVENTS_H_
