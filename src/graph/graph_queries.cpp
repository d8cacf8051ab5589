// Read queries over a graph: live elements only, insertion order, never fail.
#include <deque>
#include <unordered_set>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {
using IDSet = std::unordered_set<GraphID, GraphIDHash>;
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
  const Edge* rel = edges_.find(edge.type);
  if (rel == nullptr || !isLive(*rel) || !(rel->type == Meta::relation()) ||
      Meta::isMeta(rel->id)) {
    return false;
  }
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
  std::optional<Edge> found;
  if (const IDList* ids = outgoingIndex_.find(from)) {
    for (std::size_t i = 0; i < ids->size() && !found; ++i) {
      const Edge* edge = edges_.find((*ids)[i]);
      if (edge == nullptr || !isLive(*edge)) continue;
      if (relation && !(edge->type == *relation)) continue;
      if (edge->to == to) found = *edge;
    }
  }
  return found;
}

std::vector<Node> Graph::liveNodes() const {
  std::vector<Node> out;
  for (const GraphID& id : nodeOrder_) {
    const Node* node = nodes_.find(id);
    if (node != nullptr && !node->isRemoved()) out.push_back(*node);
  }
  return out;
}

std::vector<Edge> Graph::liveEdges() const {
  std::vector<Edge> out;
  for (const GraphID& id : edgeOrder_) {
    const Edge* edge = edges_.find(id);
    if (edge != nullptr && isLive(*edge)) out.push_back(*edge);
  }
  return out;
}

std::vector<Node> Graph::nodesOfType(const GraphID& type) const {
  std::vector<Node> out;
  if (const IDList* ids = nodesByType_.find(type)) {
    ids->forEach([&](const GraphID& id) {
      const Node* node = nodes_.find(id);
      if (node != nullptr && !node->isRemoved()) out.push_back(*node);
    });
  }
  return out;
}

std::vector<Edge> Graph::liveEdgesOf(const IDList* ids,
                                     const std::optional<GraphID>& relation) const {
  std::vector<Edge> out;
  if (ids == nullptr) return out;
  ids->forEach([&](const GraphID& id) {
    const Edge* edge = edges_.find(id);
    if (edge == nullptr || !isLive(*edge)) return;
    if (relation && !(edge->type == *relation)) return;
    out.push_back(*edge);
  });
  return out;
}

std::vector<Edge> Graph::edgesOfType(const GraphID& relation) const {
  return liveEdgesOf(edgesByType_.find(relation), std::nullopt);
}

std::vector<Node> Graph::nodesWithRole(std::string_view role) const {
  std::vector<Node> out;
  for (const TypeInfo& type : typesWithRole(role)) {
    std::vector<Node> ofType = nodesOfType(type.id);
    out.insert(out.end(), std::make_move_iterator(ofType.begin()),
               std::make_move_iterator(ofType.end()));
  }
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

std::vector<Node> Graph::targets(const GraphID& node,
                                 const std::optional<GraphID>& relation) const {
  std::vector<Node> out;
  for (const Edge& edge : outgoing(node, relation)) {
    if (std::optional<Node> target = this->node(edge.to)) out.push_back(std::move(*target));
  }
  return out;
}

std::vector<Node> Graph::sources(const GraphID& node,
                                 const std::optional<GraphID>& relation) const {
  std::vector<Node> out;
  for (const Edge& edge : incoming(node, relation)) {
    if (std::optional<Node> source = this->node(edge.from)) out.push_back(std::move(*source));
  }
  return out;
}

std::vector<Edge> Graph::containment(const GraphID& node) const {
  std::vector<Edge> out;
  for (Edge& edge : outgoing(node)) {
    if (isContainment(edge)) out.push_back(std::move(edge));
  }
  return out;
}

std::vector<Node> Graph::children(const GraphID& node) const {
  std::vector<Node> out;
  IDSet seen;
  for (const Edge& edge : containment(node)) {
    if (!seen.insert(edge.to).second) continue;
    if (std::optional<Node> child = this->node(edge.to)) out.push_back(std::move(*child));
  }
  return out;
}

std::vector<Node> Graph::parents(const GraphID& node) const {
  std::vector<Node> out;
  for (const Edge& edge : incoming(node)) {
    if (!isContainment(edge)) continue;
    if (std::optional<Node> parent = this->node(edge.from)) out.push_back(std::move(*parent));
  }
  return out;
}

std::vector<Node> Graph::descendants(const GraphID& node) const {
  std::vector<Node> result;
  IDSet seen{node};
  std::deque<GraphID> queue{node};
  while (!queue.empty()) {
    GraphID current = std::move(queue.front());
    queue.pop_front();
    for (Node& child : children(current)) {
      if (!seen.insert(child.id).second) continue;
      queue.push_back(child.id);
      result.push_back(std::move(child));
    }
  }
  return result;
}

std::vector<GraphChange> Graph::removal(const GraphID& node) const {
  std::vector<GraphChange> out;
  if (!isLiveNode(node)) return out;
  IDSet removing{node};
  std::vector<Node> below = descendants(node);
  for (bool added = true; added;) {
    added = false;
    for (const Node& n : below) {
      if (removing.contains(n.id)) continue;
      bool held = false;
      for (const Node& parent : parents(n.id)) {
        if (!removing.contains(parent.id)) {
          held = true;
          break;
        }
      }
      if (!held) {
        removing.insert(n.id);
        added = true;
      }
    }
  }
  out.push_back(GraphChange::nodeRemoved(node));
  for (const Node& n : below) {
    if (removing.contains(n.id)) out.push_back(GraphChange::nodeRemoved(n.id));
  }
  return out;
}

}  // namespace ovra
