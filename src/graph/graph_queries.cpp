// Read queries over a graph: live elements only, insertion order, never fail.
//
// The list queries walk the indexes through pointers and copy an element
// only once, into the result; what a query asks of a relation (is it a
// containment relation?) is remembered per relation for the query's length,
// since the edges of one node belong to few relations.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "graph/graph.h"

namespace ovra {
namespace {

using NodeSet = std::unordered_set<const Node*>;

// Answers per relation identifier for the length of one query.
class RelationMemo {
 public:
  template <class Compute>
  bool operator()(const GraphID& relation, Compute compute) {
    for (const auto& [id, answer] : known_) {
      if (id.sharesStorageWith(relation) || id == relation) return answer;
    }
    const bool answer = compute();
    known_.emplace_back(relation, answer);
    return answer;
  }

 private:
  std::vector<std::pair<GraphID, bool>> known_;
};

std::vector<Node> copies(const std::vector<const Node*>& nodes) {
  std::vector<Node> out;
  out.reserve(nodes.size());
  for (const Node* node : nodes) out.push_back(*node);
  return out;
}

}  // namespace

bool Graph::isLiveNode(const GraphID& id) const {
  const Node* node = nodes_.find(id);
  return node != nullptr && !node->isRemoved();
}

bool Graph::isLive(const Edge& edge) const {
  return !edge.isRemoved() && isLiveNode(edge.from) && isLiveNode(edge.to);
}

// Whether the edge's relation is a live catalog relation with "contains" true
// (what relation(edge.type)->contains says, without building the record).
bool Graph::isContainment(const Edge& edge) const {
  const Edge* rel = liveRelationEdge(edge.type);
  if (rel == nullptr) return false;
  const JSONValue* contains = rel->values.get("contains");
  return contains != nullptr && contains->boolean().value_or(false);
}

std::optional<Node> Graph::node(const GraphID& id) const {
  const Node* node = nodes_.find(id);
  if (node == nullptr || node->isRemoved()) return std::nullopt;
  return *node;
}

std::optional<Edge> Graph::edge(const GraphID& id) const {
  const Edge* edge = edges_.find(id);
  if (edge == nullptr || !isLive(*edge)) return std::nullopt;
  return *edge;
}

std::optional<Edge> Graph::edge(const GraphID& from, const GraphID& to,
                                const std::optional<GraphID>& relation) const {
  if (const IDList* ids = outgoingIndex_.find(from)) {
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const Edge* edge = edges_.find((*ids)[i]);
      if (edge == nullptr || !(edge->to == to)) continue;
      if (relation && !(edge->type == *relation)) continue;
      if (isLive(*edge)) return *edge;
    }
  }
  return std::nullopt;
}

template <class F>
void Graph::forEachLiveEdge(const IDList* ids, const std::optional<GraphID>& relation,
                            F&& f) const {
  if (ids == nullptr) return;
  ids->forEach([&](const GraphID& id) {
    const Edge* edge = edges_.find(id);
    if (edge == nullptr) return;
    if (relation && !(edge->type == *relation)) return;
    if (isLive(*edge)) f(*edge);
  });
}

std::vector<Node> Graph::liveNodes() const {
  std::vector<Node> out;
  out.reserve(nodeOrder_.size());
  for (const GraphID& id : nodeOrder_) {
    const Node* node = nodes_.find(id);
    if (node != nullptr && !node->isRemoved()) out.push_back(*node);
  }
  return out;
}

std::vector<Edge> Graph::liveEdges() const {
  std::vector<Edge> out;
  out.reserve(edgeOrder_.size());
  for (const GraphID& id : edgeOrder_) {
    const Edge* edge = edges_.find(id);
    if (edge != nullptr && isLive(*edge)) out.push_back(*edge);
  }
  return out;
}

void Graph::appendNodesOfType(const GraphID& type, std::vector<Node>& out) const {
  const IDList* ids = nodesByType_.find(type);
  if (ids == nullptr) return;
  out.reserve(out.size() + ids->size());
  ids->forEach([&](const GraphID& id) {
    const Node* node = nodes_.find(id);
    if (node != nullptr && !node->isRemoved()) out.push_back(*node);
  });
}

std::vector<Node> Graph::nodesOfType(const GraphID& type) const {
  std::vector<Node> out;
  appendNodesOfType(type, out);
  return out;
}

std::vector<Edge> Graph::liveEdgesOf(const IDList* ids,
                                     const std::optional<GraphID>& relation) const {
  std::vector<Edge> out;
  if (ids == nullptr) return out;
  out.reserve(ids->size());
  forEachLiveEdge(ids, relation, [&](const Edge& edge) { out.push_back(edge); });
  return out;
}

std::vector<Edge> Graph::edgesOfType(const GraphID& relation) const {
  return liveEdgesOf(edgesByType_.find(relation), std::nullopt);
}

std::vector<Node> Graph::nodesWithRole(std::string_view role) const {
  std::vector<Node> out;
  for (const TypeInfo& type : typesWithRole(role)) appendNodesOfType(type.id, out);
  return out;
}

std::vector<Edge> Graph::outgoing(const GraphID& node,
                                  const std::optional<GraphID>& relation) const {
  return liveEdgesOf(outgoingIndex_.find(node), relation);
}

std::vector<Edge> Graph::incoming(const GraphID& node,
                                  const std::optional<GraphID>& relation) const {
  return liveEdgesOf(incomingIndex_.find(node), relation);
}

// A live edge's ends are live, so each target / source is found and copied
// once, with no second lookup through node().
std::vector<Node> Graph::targets(const GraphID& node,
                                 const std::optional<GraphID>& relation) const {
  std::vector<Node> out;
  forEachLiveEdge(outgoingIndex_.find(node), relation,
                  [&](const Edge& edge) { out.push_back(*nodes_.find(edge.to)); });
  return out;
}

std::vector<Node> Graph::sources(const GraphID& node,
                                 const std::optional<GraphID>& relation) const {
  std::vector<Node> out;
  forEachLiveEdge(incomingIndex_.find(node), relation,
                  [&](const Edge& edge) { out.push_back(*nodes_.find(edge.from)); });
  return out;
}

std::vector<Edge> Graph::containment(const GraphID& node) const {
  std::vector<Edge> out;
  RelationMemo contains;
  forEachLiveEdge(outgoingIndex_.find(node), std::nullopt, [&](const Edge& edge) {
    if (contains(edge.type, [&] { return isContainment(edge); })) out.push_back(edge);
  });
  return out;
}

// The live nodes at the other end of `node`'s live containment edges in one
// index (outgoing: targets; incoming: sources), one per edge, in edge order.
// Every edge of the list has `node` at this end, so it is looked at once.
std::vector<const Node*> Graph::containmentEnds(const PersistentMap<GraphID, IDList, GraphIDHash>& index,
                                                const GraphID& node, GraphID Edge::*otherEnd) const {
  std::vector<const Node*> out;
  const IDList* ids = index.find(node);
  if (ids == nullptr || !isLiveNode(node)) return out;
  out.reserve(ids->size());
  RelationMemo contains;
  ids->forEach([&](const GraphID& id) {
    const Edge* edge = edges_.find(id);
    if (edge == nullptr || edge->isRemoved()) return;
    const Node* end = nodes_.find(edge->*otherEnd);
    if (end == nullptr || end->isRemoved()) return;
    if (contains(edge->type, [&] { return isContainment(*edge); })) out.push_back(end);
  });
  return out;
}

std::size_t Graph::outgoingCount(const GraphID& node) const {
  const IDList* ids = outgoingIndex_.find(node);
  return ids == nullptr ? 0 : ids->size();
}

std::vector<const Node*> Graph::childNodes(const GraphID& node) const {
  std::vector<const Node*> out = containmentEnds(outgoingIndex_, node, &Edge::to);
  // Two containment edges to one child are rare: a sorted copy tells whether
  // there is any repeat before a set drops the later ones.
  if (out.size() > 1) {
    std::vector<const Node*> sorted = out;
    std::sort(sorted.begin(), sorted.end(), std::less<const Node*>());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      NodeSet seen;
      std::erase_if(out, [&](const Node* child) { return !seen.insert(child).second; });
    }
  }
  return out;
}

std::vector<const Node*> Graph::parentNodes(const GraphID& node) const {
  return containmentEnds(incomingIndex_, node, &Edge::from);
}

std::vector<const Node*> Graph::descendantNodes(const GraphID& node) const {
  std::vector<const Node*> result;
  NodeSet seen{nodes_.find(node)};
  // The result doubles as the breadth-first queue.
  for (const Node* child : childNodes(node)) {
    if (seen.insert(child).second) result.push_back(child);
  }
  for (std::size_t next = 0; next < result.size(); ++next) {
    for (const Node* child : childNodes(result[next]->id)) {
      if (seen.insert(child).second) result.push_back(child);
    }
  }
  return result;
}

std::vector<Node> Graph::children(const GraphID& node) const { return copies(childNodes(node)); }

std::vector<Node> Graph::parents(const GraphID& node) const { return copies(parentNodes(node)); }

std::vector<Node> Graph::descendants(const GraphID& node) const {
  return copies(descendantNodes(node));
}

std::vector<GraphChange> Graph::removal(const GraphID& node) const {
  std::vector<GraphChange> out;
  if (!isLiveNode(node)) return out;
  NodeSet removing{nodes_.find(node)};
  const std::vector<const Node*> below = descendantNodes(node);
  for (bool added = true; added;) {
    added = false;
    for (const Node* n : below) {
      if (removing.contains(n)) continue;
      bool held = false;
      for (const Node* parent : parentNodes(n->id)) {
        if (!removing.contains(parent)) {
          held = true;
          break;
        }
      }
      if (!held) {
        removing.insert(n);
        added = true;
      }
    }
  }
  out.push_back(GraphChange::nodeRemoved(node));
  for (const Node* n : below) {
    if (removing.contains(n)) out.push_back(GraphChange::nodeRemoved(n->id));
  }
  return out;
}

}  // namespace ovra
