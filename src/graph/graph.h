// Graph: the in-memory state of one workspace, a value.
//
// It holds every node and edge ever created (removed ones included), the
// events that produced them, and the indexes the catalog and the queries read.
// A new graph holds the two bootstrap meta items and no events. It grows only
// by apply(), one event at a time: apply() keeps identifiers unique, requires
// that what a change names exists and is editable, and keeps "meta:" items
// read-only. It never looks at values; perform() is the checked way.
//
// Copies: a graph shares the storage of every map and list with its copies,
// so a copy costs O(1) and one apply on a copy about O(log n); a change to one
// copy is never seen by another. A graph holds no lock and no file; use one
// object from one thread at a time (distinct copies are independent).
//
// History: a graph restored from a kept state (graph_codec.h) reads the events
// it had applied before it was kept only when something first asks for its
// history (events(), eventPositions(), the history queries, equality); until
// then it holds only the events applied since. A graph is otherwise the same
// whichever way it was built.
//
// Order: every list the graph returns takes its order from insertion (element
// creation, event application), never from map iteration. Queries see live
// elements only and never fail: a node is live while not removed; an edge
// while not removed and both its end nodes are live.
#ifndef OVRA_GRAPH_GRAPH_H_
#define OVRA_GRAPH_GRAPH_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/date.h"
#include "graph/edge.h"
#include "graph/event_log.h"
#include "graph/graph_change.h"
#include "graph/graph_error.h"
#include "graph/graph_event.h"
#include "graph/graph_id.h"
#include "graph/graph_transaction.h"
#include "graph/index_list.h"
#include "graph/node.h"
#include "graph/persistent_map.h"
#include "graph/persistent_vector.h"
#include "graph/relation_info.h"
#include "graph/type_info.h"
#include "graph/value_validator.h"

namespace ovra {

class EventPrefix;
struct FieldChange;

class Graph {
 public:
  using NodeMap = PersistentMap<GraphID, Node, GraphIDHash>;
  using EdgeMap = PersistentMap<GraphID, Edge, GraphIDHash>;
  using IDList = IndexList<GraphID>;
  using PositionList = IndexList<std::size_t>;

  // A new graph: the bootstrap node Meta::typeNode() and edge
  // Meta::relationEdge(), no events, skipped() == 0.
  Graph() : Graph(ValueValidator()) {}
  explicit Graph(ValueValidator validator);
  // A new graph with each event applied in order; an event whose apply fails
  // is counted in skipped() and passed over. Never fails.
  explicit Graph(std::span<const GraphEvent> replaying, ValueValidator validator = ValueValidator());
  // The same, taking the events over (cheaper: their values are not copied).
  explicit Graph(std::vector<GraphEvent>&& replaying, ValueValidator validator = ValueValidator());

  // ---- Fields (read access) ----
  // Every node / edge ever created, removed ones included (unordered maps).
  const NodeMap& nodes() const { return nodes_; }
  const EdgeMap& edges() const { return edges_; }
  // The events applied successfully, in application order. Throws
  // GraphError::storage when a kept history cannot be read back (see
  // EventPrefix); no other query touching the history fails otherwise.
  const EventLog& events() const {
    readHistory();
    return events_;
  }
  // The events from position `first` on (first <= eventCount()), in order:
  // without reading a kept history when it lies before `first`; else
  // throws as events().
  std::vector<const GraphEvent*> eventsFrom(std::size_t first) const;
  // events().size() and the last event (null when none), without reading a
  // kept history.
  std::size_t eventCount() const;
  const GraphEvent* lastEvent() const;
  // The kept history this graph (or the graph it was copied from) was
  // restored from; null for a graph built by replay.
  const EventPrefix* restoredFrom() const { return origin_.get(); }
  // The number of events that failed while the graph was built by replay.
  std::int64_t skipped() const { return skipped_; }
  const ValueValidator& validator() const { return validator_; }
  // The positions in events() of the events whose change names `id`,
  // ascending; null when there are none.
  const PositionList* eventPositions(const GraphID& id) const {
    readPositions();
    return eventsBySubject_.find(id);
  }

  // ---- Structural apply ----
  // Applies one event or throws GraphError (unknown, duplicate, unknownType,
  // unknownRelation, metaIsReadOnly) and leaves the graph exactly as it was.
  // On success the event is recorded in events(), unchanged; a retype to the
  // node's current type changes and records nothing.
  void apply(const GraphEvent& event);
  void apply(GraphEvent&& event);
  // The replay loop on this graph: failures are added to skipped(). Never fails.
  void replay(std::span<const GraphEvent> events);
  void replay(std::vector<GraphEvent>&& events);
  // Counts `count` more events as skipped: for a graph rebuilt from the events
  // an earlier replay applied, which passed over that many. Requires count >= 0.
  void countSkipped(std::int64_t count) { skipped_ += count; }

  // ---- Checked batches (perform.cpp) ----
  // Validates and applies the changes on a working copy at one moment; on
  // success replaces this graph by the copy. Throws GraphError, changing nothing.
  GraphTransaction perform(const std::vector<GraphChange>& changes, Date at);
  // The semantic checks of one change against this graph. Throws GraphError.
  void validate(const GraphChange& change) const;
  // The change that undoes `change` on this graph as it stands; absent when
  // there is none. Never fails.
  std::optional<GraphChange> inverse(const GraphChange& change) const;

  // ---- History (history.cpp) ----
  struct HistoryStamp {
    std::size_t count = 0;
    std::optional<Date> last;
    friend bool operator==(const HistoryStamp&, const HistoryStamp&) = default;
  };
  // The events whose subject is `id`, in application order.
  std::vector<GraphEvent> history(const GraphID& id) const;
  // The number of those events and the moment of the last; allocates nothing.
  HistoryStamp historyStamp(const GraphID& id) const;
  // The steps of one value key of one element, in history order.
  std::vector<FieldChange> fieldHistory(const GraphID& id, std::string_view key) const;
  // A new graph replaying the events dated at or before `at`.
  Graph state(Date at) const;

  // ---- Catalog ----
  // The type under `id` when that node is live and of type "meta:type" (the
  // bootstrap "meta:type" itself included).
  std::optional<TypeInfo> type(const GraphID& id) const;
  // The first type of types() with that key.
  std::optional<TypeInfo> typeWithKey(std::string_view key) const;
  // The type of the live node `node`, when that type is live.
  std::optional<TypeInfo> typeOf(const GraphID& node) const;
  // Every live type without a "meta:" identifier, in catalog order.
  std::vector<TypeInfo> types() const;
  std::vector<TypeInfo> typesWithRole(std::string_view role) const;
  // The relation under `id` when that edge is live, of type "meta:relation"
  // and without a "meta:" identifier.
  std::optional<RelationInfo> relation(const GraphID& id) const;
  // The edge that relation(id) reads, in this graph's storage (valid until the
  // graph next changes), else null: for callers that need no record.
  const Edge* liveRelationEdge(const GraphID& id) const;
  // The first relation of relationsFrom(from) with that key (and that target
  // when one is given).
  std::optional<RelationInfo> relation(const GraphID& from, std::string_view key,
                                       const std::optional<GraphID>& to = std::nullopt) const;
  // Every live relation without a "meta:" identifier, in catalog order.
  std::vector<RelationInfo> relations() const;
  std::vector<RelationInfo> relationsFrom(const GraphID& type) const;
  std::vector<RelationInfo> relationsTo(const GraphID& type) const;
  std::vector<RelationInfo> relationsWithRole(std::string_view role) const;
  // The first relation of relationsFrom(from) to `to` that is a containment
  // relation.
  std::optional<RelationInfo> containmentRelation(const GraphID& from, const GraphID& to) const;
  // types() and relations() as pointers into this graph's own storage, in
  // the same order, and the edge relation(from, key, to) reads (else null):
  // for callers that read a field or two and need no copied record. They stay
  // valid until this graph object next changes.
  std::vector<const Node*> typeNodes() const;
  std::vector<const Edge*> relationEdges() const;
  const Edge* relationEdge(const GraphID& from, std::string_view key,
                           const std::optional<GraphID>& to = std::nullopt) const;

  // Catalog order: records with an order first, ascending (as doubles), then
  // those without; ties keep their input order. A NaN order counts as none.
  template <class Record, class OrderOf>
  static std::vector<Record> ordered(std::vector<Record> records, OrderOf orderOf) {
    auto key = [&](const Record& r) -> std::optional<double> {
      std::optional<double> o = orderOf(r);
      if (o && std::isnan(*o)) return std::nullopt;
      return o;
    };
    std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
      std::optional<double> oa = key(a);
      std::optional<double> ob = key(b);
      if (oa && ob) return *oa < *ob;
      return oa.has_value() && !ob.has_value();
    });
    return records;
  }

  // ---- Queries (live elements only; never fail) ----
  std::optional<Node> node(const GraphID& id) const;
  std::optional<Edge> edge(const GraphID& id) const;
  bool isLive(const Edge& edge) const;
  // The first edge of outgoing(from, relation) whose `to` is `to`.
  std::optional<Edge> edge(const GraphID& from, const GraphID& to,
                           const std::optional<GraphID>& relation = std::nullopt) const;
  // All live nodes / edges in insertion order.
  std::vector<Node> liveNodes() const;
  std::vector<Edge> liveEdges() const;
  // The live nodes whose current type is `type`, in the order they were
  // created with or retyped to it; the type itself is not looked at.
  std::vector<Node> nodesOfType(const GraphID& type) const;
  // The live edges of the relation, in creation order.
  std::vector<Edge> edgesOfType(const GraphID& relation) const;
  // nodesOfType() of each type of typesWithRole(role), joined in catalog order.
  std::vector<Node> nodesWithRole(std::string_view role) const;
  // The node's live outgoing / incoming edges in creation order, of one
  // relation when given.
  std::vector<Edge> outgoing(const GraphID& node,
                             const std::optional<GraphID>& relation = std::nullopt) const;
  std::vector<Edge> incoming(const GraphID& node,
                             const std::optional<GraphID>& relation = std::nullopt) const;
  // The live targets / sources of those edges, one per edge (duplicates kept).
  std::vector<Node> targets(const GraphID& node,
                            const std::optional<GraphID>& relation = std::nullopt) const;
  std::vector<Node> sources(const GraphID& node,
                            const std::optional<GraphID>& relation = std::nullopt) const;
  // The number of edges ever created from the node, live or removed: a
  // bound on its children that costs one lookup.
  std::size_t outgoingCount(const GraphID& node) const;
  // The node's outgoing live edges whose relation is a containment relation.
  std::vector<Edge> containment(const GraphID& node) const;
  // The live targets of containment(node), each once, in edge order.
  std::vector<Node> children(const GraphID& node) const;
  // The live sources of the node's incoming containment edges, one per edge.
  std::vector<Node> parents(const GraphID& node) const;
  // Every node reachable over containment edges, breadth first, each once,
  // the node itself excluded.
  std::vector<Node> descendants(const GraphID& node) const;
  // The node removals that remove `node` and every descendant held only by
  // removed nodes, breadth first from `node`; empty when it is not live.
  std::vector<GraphChange> removal(const GraphID& node) const;

  // children(), parents() and descendants() as pointers into this graph's
  // own storage, in the same order, for callers that filter a long list
  // before they copy what they keep. The pointers stay valid until this
  // graph object next changes (copies of it do not matter).
  std::vector<const Node*> childNodes(const GraphID& node) const;
  std::vector<const Node*> parentNodes(const GraphID& node) const;
  std::vector<const Node*> descendantNodes(const GraphID& node) const;

  // Every field, histories read.
  friend bool operator==(const Graph& a, const Graph& b);

 private:
  friend class GraphCodec;

  // A graph with nothing in it, not even the bootstrap items.
  struct Bare {};
  explicit Graph(Bare) {}

  // Joins a kept history not read yet with the events applied since; then
  // the positions of its events by subject (a walk over all of them, which
  // a reader of the events alone does not need).
  void readHistory() const {
    if (unread_) joinHistory();
  }
  void readPositions() const {
    if (positionsFrom_ > 0) indexPositions();
  }
  void joinHistory() const;
  void indexPositions() const;
  void insert(Node node);
  void insert(Edge edge);
  void applyOwned(GraphEvent event);
  void record(GraphEvent event);
  void requireType(const GraphID& id) const;
  void requireRelation(const GraphID& id) const;
  void requireEditableNode(const GraphID& id) const;
  void requireEditableEdge(const GraphID& id) const;
  bool isLiveNode(const GraphID& id) const;
  bool isContainment(const Edge& edge) const;
  std::vector<Edge> liveEdgesOf(const IDList* ids, const std::optional<GraphID>& relation) const;
  // Calls f(const Edge&) for each live edge of the index list, of one
  // relation when given (defined where the queries use it).
  template <class F>
  void forEachLiveEdge(const IDList* ids, const std::optional<GraphID>& relation, F&& f) const;
  // The live catalog elements `pick` accepts, in catalog order.
  template <class Pick>
  std::vector<const Node*> typeNodesWhere(Pick pick) const;
  template <class Pick>
  std::vector<const Edge*> relationEdgesWhere(Pick pick) const;
  void appendNodesOfType(const GraphID& type, std::vector<Node>& out) const;
  std::vector<const Node*> containmentEnds(const PersistentMap<GraphID, IDList, GraphIDHash>& index,
                                           const GraphID& node, GraphID Edge::*otherEnd) const;

  NodeMap nodes_;
  EdgeMap edges_;
  // While `unread_` is set, `events_` holds only the events applied after the
  // kept history. While `positionsFrom_` > 0, `eventsBySubject_` holds only
  // the positions of the events from there on (counted from the start of the
  // whole history). Reading joins them, in place: a const read changes what
  // the graph holds, never what it is.
  mutable EventLog events_;
  std::int64_t skipped_ = 0;
  PersistentVector<GraphID> nodeOrder_;
  PersistentVector<GraphID> edgeOrder_;
  PersistentMap<GraphID, IDList, GraphIDHash> outgoingIndex_;
  PersistentMap<GraphID, IDList, GraphIDHash> incomingIndex_;
  PersistentMap<GraphID, IDList, GraphIDHash> nodesByType_;
  PersistentMap<GraphID, IDList, GraphIDHash> edgesByType_;
  mutable PersistentMap<GraphID, PositionList, GraphIDHash> eventsBySubject_;
  mutable std::shared_ptr<const EventPrefix> unread_;
  mutable std::size_t positionsFrom_ = 0;
  std::shared_ptr<const EventPrefix> origin_;
  ValueValidator validator_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_H_
