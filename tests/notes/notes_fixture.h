// Test support for notes and recordings: a fresh workspace graph grown by
// structural applies (values are not checked), and small node makers.
#ifndef OVRA_TESTS_NOTES_NOTES_FIXTURE_H_
#define OVRA_TESTS_NOTES_NOTES_FIXTURE_H_

#include <string>
#include <vector>

#include "blob/blob_hash.h"
#include "blob/blob_ref.h"
#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_event.h"
#include "model/markup.h"
#include "model/ovra_graph.h"

namespace ovra::fixture {

// 2023-11-14T22:13:20Z.
inline constexpr Date t0 = 1'700'000'000;
inline constexpr std::string_view kAttachment = "rel:*.audio.audio";

// A blob reference of `n` bytes whose hash is `digit` repeated.
inline BlobRef blobRef(char digit = 'a', std::int64_t n = 10, const std::string& type = "audio/m4a") {
  return BlobRef(BlobHash(std::string(64, digit)), type, n);
}

class GraphBuilder {
 public:
  explicit GraphBuilder(Date at = t0) : graph_(Markup::fresh(at)) {}

  GraphBuilder& apply(const GraphChange& change, Date at = t0) {
    graph_.apply(GraphEvent(at, change));
    return *this;
  }
  GraphBuilder& apply(const std::vector<GraphChange>& changes, Date at = t0) {
    for (const GraphChange& change : changes) apply(change, at);
    return *this;
  }
  // A node of the type "type:<key>" with the values.
  GraphBuilder& node(const std::string& id, const std::string& typeKey, JSONObject values = {},
                     Date at = t0) {
    return apply(GraphChange::nodeCreated(GraphID(id), GraphID("type:" + typeKey), std::move(values)), at);
  }
  // A task contained by the board.
  GraphBuilder& task(const std::string& id, JSONObject values = {}, const std::string& board = "main") {
    node(id, "task", std::move(values));
    return edge("in:" + board + ">" + id, "rel:board.tasks.task", board, id);
  }
  // A note contained by the board, created at `at`.
  GraphBuilder& note(const std::string& id, JSONObject values, Date at, const std::string& board = "main") {
    node(id, "note", std::move(values), at);
    return edge("note:" + board + ">" + id, "rel:board.notes.note", board, id, at);
  }
  GraphBuilder& edge(const std::string& id, const std::string& relation, const std::string& from,
                     const std::string& to, Date at = t0) {
    return apply(GraphChange::edgeCreated(GraphID(id), GraphID(relation), GraphID(from), GraphID(to),
                                          JSONObject()),
                 at);
  }
  // An attachment edge named as the planners name it.
  GraphBuilder& attached(const std::string& audio, const std::string& owner) {
    return edge("audio:" + owner + ">" + audio, std::string(kAttachment), owner, audio);
  }

  const Graph& graph() const { return graph_; }
  OvraGraph view() const { return OvraGraph(graph_); }

 private:
  Graph graph_;
};

}  // namespace ovra::fixture

#endif  // OVRA_TESTS_NOTES_NOTES_FIXTURE_H_
