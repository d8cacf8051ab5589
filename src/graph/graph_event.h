// GraphEvent: a change together with the moment it was performed.
//
// The moment is always a whole number of milliseconds since 1970: both ways of
// making an event round it (times 1000, halves away from zero, divided by
// 1000), and there is no other way to make one.
//
// JSON form: {"at": seconds, "change": <change's JSON form>}, "at" first; the
// journal holds one such object per line, written compactly. Reading ignores
// other members and gives absent for anything that is not a readable event.
#ifndef OVRA_GRAPH_GRAPH_EVENT_H_
#define OVRA_GRAPH_GRAPH_EVENT_H_

#include <cstddef>
#include <optional>

#include "graph/date.h"
#include "graph/graph_change.h"
#include "json/json_value.h"

namespace ovra {

class GraphEvent {
 public:
  // The moment is rounded to whole milliseconds.
  GraphEvent(Date at, GraphChange change) : at_(roundToMilliseconds(at)), change_(std::move(change)) {}

  Date at() const { return at_; }
  const GraphChange& change() const { return change_; }

  JSONValue json() const;
  // Reads the JSON form; absent when unreadable. The moment is rounded.
  static std::optional<GraphEvent> fromJSON(const JSONValue& json);
  // The same, taking the change's texts and values over from `json` instead
  // of copying them; `json` is left in a valid but unspecified state.
  static std::optional<GraphEvent> fromJSON(JSONValue&& json);

  // seconds * 1000 rounded half away from zero, / 1000.
  static Date roundToMilliseconds(Date seconds);

  std::size_t hash() const;
  friend bool operator==(const GraphEvent&, const GraphEvent&) = default;

 private:
  friend class Graph;  // shares identifier storage in the events it records

  Date at_;
  GraphChange change_;
};

struct GraphEventHash {
  std::size_t operator()(const GraphEvent& e) const { return e.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_EVENT_H_
