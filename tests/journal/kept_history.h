// Random task-flow histories for the kept-state tests: tasks and notes
// created, patched (with and without notes), retyped, removed and restored,
// dependency edges between them created, patched, removed and restored, with
// some changes that cannot apply (unknown or repeated identifiers, a missing
// type), so that a replay skips some. The same seed gives the same history.
#ifndef OVRA_TESTS_JOURNAL_KEPT_HISTORY_H_
#define OVRA_TESTS_JOURNAL_KEPT_HISTORY_H_

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "graph/graph_event.h"

namespace ovra::testing {

// Draws graph events from one seeded generator and remembers the identifiers it has handed out, so
// later changes mostly hit elements created earlier. It holds no graph and never learns whether an
// event applied: its lists record creations attempted, not elements alive. Call start() first and
// append its events before those of next(), since they create the types and the relation that
// next() refers to. Each call moves the generator, the clock or the lists on, so the history
// depends on the sequence of calls as well as on the seed.
class KeptHistory {
 public:
  explicit KeptHistory(std::uint64_t seed) : rng_(seed) {}

  // The two types and the dependency relation between tasks.
  std::vector<GraphEvent> start() {
    return {
        event(GraphChange::nodeCreated(GraphID("type:task"), GraphID("meta:type"),
                                       {{"key", JSONValue("task")}})),
        event(GraphChange::nodeCreated(GraphID("type:note"), GraphID("meta:type"),
                                       {{"key", JSONValue("note")}})),
        event(GraphChange::edgeCreated(GraphID("rel:dependsOn"), GraphID("meta:relation"),
                                       GraphID("type:task"), GraphID("type:task"),
                                       {{"key", JSONValue("dependsOn")}})),
    };
  }

  std::vector<GraphEvent> next(int count) {
    std::vector<GraphEvent> out;
    // Events are drawn one at a time, so next(8) gives what eight single calls would; a count of
    // zero or less gives none.
    for (int i = 0; i < count; ++i) out.push_back(next());
    return out;
  }

  GraphEvent next() {
    // One draw from 0 to 99 picks the change, each bound closing a band: 22 to 41 patches a node,
    // a 20 in 100 chance, and 92 to 99 restores an edge, 8 in 100.
    const int r = pick(100);
    if (r < 22) return createNode();
    if (r < 42) return event(GraphChange::nodePatched(nodeID(), values(), note()));
    if (r < 48) return event(GraphChange::nodeRetyped(nodeID(), type()));
    if (r < 55) return event(GraphChange::nodeRemoved(nodeID()));
    if (r < 60) return event(GraphChange::nodeRestored(nodeID()));
    if (r < 72) return createEdge();
    if (r < 84) return event(GraphChange::edgePatched(edgeID(), values(), note()));
    if (r < 92) return event(GraphChange::edgeRemoved(edgeID()));
    return event(GraphChange::edgeRestored(edgeID()));
  }

  // Identifiers this history created, for spot checks.
  const std::vector<std::string>& nodes() const { return nodes_; }
  const std::vector<std::string>& edges() const { return edges_; }

 private:
  // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  GraphEvent event(GraphChange change) {
    // Steps of 1 to 100'000 ms keep times strictly rising. Whole milliseconds add up exactly; only
    // the result becomes seconds: 1'700'000'000'500 gives 1700000000.5.
    milliseconds_ += 1 + pick(100'000);
    return GraphEvent(static_cast<double>(milliseconds_) / 1000.0, std::move(change));
  }

  GraphEvent createNode() {
    // Now and then an identifier that exists already: a duplicate, skipped.
    std::string id = !nodes_.empty() && pick(12) == 0 ? nodeID().rawValue()
                                                     : "t" + std::to_string(nodes_.size());
    if (pick(15) == 0) id = nodes_.size() % 2 ? "\xC3\xA9" : "e\xCC\x81";  // two spellings of one
    // Recorded even when repeated, so the size counts creations and the next "t" number is always
    // new.
    nodes_.push_back(id);
    JSONObject v = values();
    // Set after values(), which may have drawn a title too. The kept-state tests look for "Task "
    // in the journal to rewrite a title at equal length.
    v.set("title", JSONValue("Task " + std::to_string(nodes_.size())));
    return event(GraphChange::nodeCreated(GraphID(id), type(), std::move(v)));
  }

  GraphEvent createEdge() {
    std::string id = "e" + std::to_string(edges_.size());
    // Recorded even if the relation or an end is missing, so later edge changes may name an edge
    // that never came to be.
    edges_.push_back(id);
    const char* relation = pick(20) == 0 ? "rel:missing" : "rel:dependsOn";
    return event(GraphChange::edgeCreated(GraphID(id), GraphID(relation), nodeID(), nodeID(),
                                          {{"strength", JSONValue(pick(5))}}));
  }

  GraphID type() {
    const int r = pick(20);
    // Of 20 draws, 1 is missing, 13 are tasks and 6 are notes.
    return GraphID(r == 0 ? "type:missing" : r < 14 ? "type:task" : "type:note");
  }
  GraphID nodeID() {
    // The empty check comes first, so pick() below never gets zero.
    if (nodes_.empty() || pick(15) == 0) return GraphID("ghost");
    return GraphID(nodes_[static_cast<std::size_t>(pick(static_cast<int>(nodes_.size())))]);
  }
  GraphID edgeID() {
    if (edges_.empty() || pick(15) == 0) return GraphID("ghost-edge");
    return GraphID(edges_[static_cast<std::size_t>(pick(static_cast<int>(edges_.size())))]);
  }
  std::optional<std::string> note() {
    const int r = pick(4);
    if (r == 0) return std::string("поправка ") + std::to_string(pick(1000));
    return std::nullopt;
  }
  JSONObject values() {
    JSONObject v;
    switch (pick(5)) {
      case 0:
        v.set("stage", JSONValue(pick(2) ? "active" : "done"));
        break;
      case 1:
        // Quarters from 0 to 9.75 are exact in binary; negative zero equals zero but has its own
        // sign bit to carry through.
        v.set("estimate", JSONValue(pick(2) ? 0.25 * pick(40) : -0.0));
        v.set("due", pick(2) ? JSONValue() : JSONValue(1.7e9 + pick(1000)));
        break;
      case 2:
        v.set("tags", JSONValue(JSONValue::Array{JSONValue("дом"), JSONValue(pick(2) == 0),
                                                 JSONValue(JSONObject{})}));
        break;
      case 3:
        v.set("detail", JSONValue(JSONObject{{"steps", JSONValue(JSONValue::Array{
                                                           JSONValue(1.5), JSONValue()})}}));
        break;
      default:
        v.set("title", JSONValue(std::string(1 + pick(120), static_cast<char>('a' + pick(26)))));
    }
    return v;
  }

  std::mt19937_64 rng_;
  std::int64_t milliseconds_ = 1'700'000'000'000;
  std::vector<std::string> nodes_;
  std::vector<std::string> edges_;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_JOURNAL_KEPT_HISTORY_H_
