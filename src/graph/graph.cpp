// Graph construction, structural apply and replay.
#include "graph/graph.h"

#include "graph/event_prefix.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using Change = GraphChange;

// Appends `value` to the list under `key`, creating the list when missing.
template <class Map, class Value>
void appendTo(Map& map, const GraphID& key, Value value) {
  if (auto* list = map.find_mutable(key)) {
    list->push_back(std::move(value));
    return;
  }
  typename Map::mapped_type list;
  list.push_back(std::move(value));
  map.insert_or_assign(key, std::move(list));
}

// `stored` when it spells the same bytes as `id` (so it can share storage),
// else `id`: the graph keeps one copy of each identifier's text where it can.
const GraphID& sameText(const GraphID& id, const GraphID* stored) {
  // Shared storage settles the question without comparing bytes. Otherwise the raw texts are
  // compared, not the identifiers, so a swap never changes the spelling the event was given.
  if (stored != nullptr && (stored->sharesStorageWith(id) || stored->rawValue() == id.rawValue())) {
    return *stored;
  }
  return id;
}

}  // namespace

// Both go in through insert(), not apply(), so they leave no event behind. Without them
// requireType() and requireRelation() would refuse every creation, as nothing could be the first
// type or relation.
Graph::Graph(ValueValidator validator) : validator_(std::move(validator)) {
  insert(Meta::typeNode());
  insert(Meta::relationEdge());
}

Graph::Graph(std::span<const GraphEvent> replaying, ValueValidator validator)
    : Graph(std::move(validator)) {
  replay(replaying);
}

Graph::Graph(std::vector<GraphEvent>&& replaying, ValueValidator validator)
    : Graph(std::move(validator)) {
  replay(std::move(replaying));
}

// A refused event is counted and the rest still apply, which relies on apply() making its checks
// before its first change. Only GraphError is absorbed. The caller's vector ends up empty.
void Graph::replay(std::vector<GraphEvent>&& events) {
  for (GraphEvent& event : events) {
    try {
      apply(std::move(event));
    } catch (const GraphError&) {
      ++skipped_;
    }
  }
  events.clear();
}

void Graph::replay(std::span<const GraphEvent> events) {
  for (const GraphEvent& event : events) {
    try {
      apply(event);
    } catch (const GraphError&) {
      ++skipped_;
    }
  }
}

// The order and type lists hold identifiers, not pointers, so they stay good when the map moves or
// copies a node. Removal leaves these lists alone: they include removed nodes, and a restore has
// nothing to put back.
void Graph::insert(Node node) {
  nodeOrder_.push_back(node.id);
  appendTo(nodesByType_, node.type, node.id);
  GraphID id = node.id;
  nodes_.insert_or_assign(std::move(id), std::move(node));
}

void Graph::insert(Edge edge) {
  edgeOrder_.push_back(edge.id);
  appendTo(outgoingIndex_, edge.from, edge.id);
  appendTo(incomingIndex_, edge.to, edge.id);
  appendTo(edgesByType_, edge.type, edge.id);
  GraphID id = edge.id;
  edges_.insert_or_assign(std::move(id), std::move(edge));
}

// A type is itself a node: it must exist, not be removed, and have Meta::type() as its own type.
void Graph::requireType(const GraphID& id) const {
  const Node* node = nodes_.find(id);
  if (node == nullptr || node->isRemoved() || !(node->type == Meta::type())) {
    throw GraphError::unknownType(id);
  }
}

void Graph::requireRelation(const GraphID& id) const {
  const Edge* edge = edges_.find(id);
  if (edge == nullptr || edge->isRemoved() || !(edge->type == Meta::relation())) {
    throw GraphError::unknownRelation(id);
  }
}

// A missing node and a removed one give the same error; the built-in entries are refused before
// any lookup.
void Graph::requireEditableNode(const GraphID& id) const {
  if (Meta::isMeta(id)) throw GraphError::metaIsReadOnly(id);
  const Node* node = nodes_.find(id);
  if (node == nullptr || node->isRemoved()) throw GraphError::unknown(id);
}

void Graph::requireEditableEdge(const GraphID& id) const {
  if (Meta::isMeta(id)) throw GraphError::metaIsReadOnly(id);
  const Edge* edge = edges_.find(id);
  if (edge == nullptr || edge->isRemoved()) throw GraphError::unknown(id);
}

void Graph::apply(const GraphEvent& event) { applyOwned(event); }

void Graph::apply(GraphEvent&& event) { applyOwned(std::move(event)); }

// Takes the event by value because it rewrites identifiers in it before recording: a const event
// is copied on the way in, an rvalue moved.
void Graph::applyOwned(GraphEvent event) {
  const Date at = event.at_;
  GraphChange::Case& change = event.change_.case_;
  // Every check of a case runs before its first change. Where the graph
  // already holds an identifier's text, the recorded event shares it (the
  // event stays equal to the one given).
  switch (static_cast<Change::Kind>(change.index())) {
    case Change::Kind::nodeCreated: {
      auto& c = std::get<Change::NodeCreated>(change);
      // Nodes and edges share one set of identifiers, and removed ones stay in the maps, so an
      // identifier cannot be used again after removal.
      if (nodes_.contains(c.id) || edges_.contains(c.id)) throw GraphError::duplicate(c.id);
      requireType(c.type);
      c.type = sameText(c.type, &nodes_.find(c.type)->id);
      insert(Node(c.id, c.type, c.values, at, at));
      break;
    }
    case Change::Kind::nodePatched: {
      auto& c = std::get<Change::NodePatched>(change);
      requireEditableNode(c.id);
      // Patched in place: a node this graph alone holds is not copied at all,
      // one shared with a copy of the graph is copied once.
      Node* node = nodes_.find_mutable(c.id);
      c.id = sameText(c.id, &node->id);
      node->values.applyPatch(c.values);
      node->updatedAt = at;
      break;
    }
    case Change::Kind::nodeRetyped: {
      auto& c = std::get<Change::NodeRetyped>(change);
      requireEditableNode(c.id);
      requireType(c.type);
      const Node* current = nodes_.find(c.id);
      if (current->type == c.type) return;  // nothing happens, nothing is recorded
      // Copied out because `current` must not be relied on once find_mutable() below may have
      // replaced the stored node.
      GraphID id = current->id;
      GraphID oldType = current->type;
      c.id = sameText(c.id, &id);
      c.type = sameText(c.type, &nodes_.find(c.type)->id);
      if (IDList* list = nodesByType_.find_mutable(oldType)) list->removeAll(id);
      // The node joins the end of its new type's list, so a node retyped from A to B and back
      // stands last under A, whatever its place before.
      appendTo(nodesByType_, c.type, id);
      Node* node = nodes_.find_mutable(id);
      node->type = c.type;
      node->updatedAt = at;
      break;
    }
    case Change::Kind::nodeRemoved: {
      auto& c = std::get<Change::NodeRemoved>(change);
      requireEditableNode(c.id);
      Node* node = nodes_.find_mutable(c.id);
      // Only the removal mark is set: updatedAt keeps its value, and the edges at this node are
      // not touched.
      node->removedAt = at;
      c.id = sameText(c.id, &node->id);
      break;
    }
    case Change::Kind::nodeRestored: {
      auto& c = std::get<Change::NodeRestored>(change);
      if (Meta::isMeta(c.id)) throw GraphError::metaIsReadOnly(c.id);
      const Node* found = nodes_.find(c.id);
      // requireEditableNode() cannot serve here, since it refuses removed nodes; a restore needs
      // one, and a live node is an error.
      if (found == nullptr || !found->isRemoved()) throw GraphError::unknown(c.id);
      Node* node = nodes_.find_mutable(c.id);
      node->removedAt.reset();
      node->updatedAt = at;
      c.id = sameText(c.id, &node->id);
      break;
    }
    case Change::Kind::edgeCreated: {
      auto& c = std::get<Change::EdgeCreated>(change);
      if (nodes_.contains(c.id) || edges_.contains(c.id)) throw GraphError::duplicate(c.id);
      requireRelation(c.type);
      // Both ends must be nodes the graph holds, though either may be marked removed; an edge's
      // identifier is not found here.
      const Node* from = nodes_.find(c.from);
      if (from == nullptr) throw GraphError::unknown(c.from);
      const Node* to = nodes_.find(c.to);
      if (to == nullptr) throw GraphError::unknown(c.to);
      c.type = sameText(c.type, &edges_.find(c.type)->id);
      c.from = sameText(c.from, &from->id);
      c.to = sameText(c.to, &to->id);
      insert(Edge(c.id, c.type, c.from, c.to, c.values, at, at));
      break;
    }
    case Change::Kind::edgePatched: {
      auto& c = std::get<Change::EdgePatched>(change);
      requireEditableEdge(c.id);
      Edge* edge = edges_.find_mutable(c.id);
      c.id = sameText(c.id, &edge->id);
      edge->values.applyPatch(c.values);
      edge->updatedAt = at;
      break;
    }
    case Change::Kind::edgeRemoved: {
      auto& c = std::get<Change::EdgeRemoved>(change);
      requireEditableEdge(c.id);
      Edge* edge = edges_.find_mutable(c.id);
      edge->removedAt = at;
      c.id = sameText(c.id, &edge->id);
      break;
    }
    case Change::Kind::edgeRestored: {
      auto& c = std::get<Change::EdgeRestored>(change);
      if (Meta::isMeta(c.id)) throw GraphError::metaIsReadOnly(c.id);
      const Edge* found = edges_.find(c.id);
      if (found == nullptr || !found->isRemoved()) throw GraphError::unknown(c.id);
      Edge* edge = edges_.find_mutable(c.id);
      edge->removedAt.reset();
      edge->updatedAt = at;
      c.id = sameText(c.id, &edge->id);
      break;
    }
  }
  record(std::move(event));
}

void Graph::record(GraphEvent event) {
  // The position must be taken before the append: with 100 unread events and 5 in events_, the new
  // event gets position 105, and eventCount() then becomes 106.
  appendTo(eventsBySubject_, event.change().subject(), eventCount());
  events_.append(std::move(event));
}

std::size_t Graph::eventCount() const {
  return (unread_ ? unread_->size() : 0) + events_.size();
}

// Reads the kept history only when `first` lies inside it. With 100 kept events, 103 starts at
// events_[3] without loading; 40 loads them, after which events_ holds the whole list and the walk
// starts at index 40.
std::vector<const GraphEvent*> Graph::eventsFrom(std::size_t first) const {
  std::size_t kept = unread_ ? unread_->size() : 0;
  if (first < kept) {
    readHistory();
    kept = 0;
  }
  std::vector<const GraphEvent*> out;
  for (std::size_t i = first - kept; i < events_.size(); ++i) out.push_back(&events_[i]);
  return out;
}

const GraphEvent* Graph::lastEvent() const {
  if (!events_.empty()) return &events_.back();
  // The prefix knows its last event, so this answer needs no loading.
  if (unread_ && unread_->size() > 0) return &unread_->last();
  return nullptr;
}

// Requires unread_. The kept events are copied first and this graph's own appended to the copy, so
// the shared prefix is unchanged for other graphs and every event keeps its position.
void Graph::joinHistory() const {
  EventLog joined = unread_->events();  // may throw; nothing has changed yet
  for (const GraphEvent& event : events_) joined.append(event);
  events_ = std::move(joined);
  unread_.reset();
}

// Builds the index from the first event in a local map, so a failed history read leaves the old
// index and positionsFrom_ as they were.
void Graph::indexPositions() const {
  readHistory();
  PersistentMap<GraphID, PositionList, GraphIDHash> positions;
  std::size_t at = 0;
  for (const GraphEvent& event : events_) appendTo(positions, event.change().subject(), at++);
  eventsBySubject_ = std::move(positions);
  positionsFrom_ = 0;
}

bool operator==(const Graph& a, const Graph& b) {
  // events_ and eventsBySubject_ depend on how much history has been read, so both sides are
  // brought to the full form first; otherwise equal graphs could differ. The number of skipped
  // events counts towards equality too.
  a.readPositions();
  b.readPositions();
  return a.nodes_ == b.nodes_ && a.edges_ == b.edges_ && a.events_ == b.events_ &&
         a.skipped_ == b.skipped_ && a.nodeOrder_ == b.nodeOrder_ &&
         a.edgeOrder_ == b.edgeOrder_ && a.outgoingIndex_ == b.outgoingIndex_ &&
         a.incomingIndex_ == b.incomingIndex_ && a.nodesByType_ == b.nodesByType_ &&
         a.edgesByType_ == b.edgesByType_ && a.eventsBySubject_ == b.eventsBySubject_ &&
         a.validator_ == b.validator_;
}

}  // namespace ovra
