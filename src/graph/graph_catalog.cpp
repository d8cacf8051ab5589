// The type and relation catalog of a graph: read afresh on every call.
#include "graph/graph.h"
#include "graph/meta.h"
#include "platform/text.h"

namespace ovra {

std::optional<TypeInfo> Graph::type(const GraphID& id) const {
  const Node* node = nodes_.find(id);
  if (node == nullptr || node->isRemoved() || !(node->type == Meta::type())) return std::nullopt;
  return TypeInfo(*node);
}

std::optional<TypeInfo> Graph::typeWithKey(std::string_view key) const {
  for (TypeInfo& type : types()) {
    if (text::canonicallyEqual(type.key, key)) return std::move(type);
  }
  return std::nullopt;
}

std::optional<TypeInfo> Graph::typeOf(const GraphID& nodeID) const {
  const Node* node = nodes_.find(nodeID);
  if (node == nullptr || node->isRemoved()) return std::nullopt;
  return type(node->type);
}

std::vector<TypeInfo> Graph::types() const {
  std::vector<TypeInfo> out;
  if (const IDList* ids = nodesByType_.find(Meta::type())) {
    ids->forEach([&](const GraphID& id) {
      if (Meta::isMeta(id)) return;
      const Node* node = nodes_.find(id);
      if (node != nullptr && !node->isRemoved()) out.emplace_back(*node);
    });
  }
  return ordered(std::move(out), [](const TypeInfo& t) { return t.order; });
}

std::vector<TypeInfo> Graph::typesWithRole(std::string_view role) const {
  std::vector<TypeInfo> out;
  for (TypeInfo& type : types()) {
    if (type.has(role)) out.push_back(std::move(type));
  }
  return out;
}

const Edge* Graph::liveRelationEdge(const GraphID& id) const {
  const Edge* edge = edges_.find(id);
  if (edge == nullptr || !isLive(*edge) || !(edge->type == Meta::relation()) ||
      Meta::isMeta(edge->id)) {
    return nullptr;
  }
  return edge;
}

std::optional<RelationInfo> Graph::relation(const GraphID& id) const {
  const Edge* edge = liveRelationEdge(id);
  if (edge == nullptr) return std::nullopt;
  return RelationInfo(*edge);
}

std::vector<RelationInfo> Graph::relations() const {
  std::vector<RelationInfo> out;
  if (const IDList* ids = edgesByType_.find(Meta::relation())) {
    ids->forEach([&](const GraphID& id) {
      if (Meta::isMeta(id)) return;
      const Edge* edge = edges_.find(id);
      if (edge != nullptr && isLive(*edge)) out.emplace_back(*edge);
    });
  }
  return ordered(std::move(out), [](const RelationInfo& r) { return r.order; });
}

std::vector<RelationInfo> Graph::relationsFrom(const GraphID& type) const {
  std::vector<RelationInfo> out;
  for (RelationInfo& r : relations()) {
    if (r.from == type) out.push_back(std::move(r));
  }
  return out;
}

std::vector<RelationInfo> Graph::relationsTo(const GraphID& type) const {
  std::vector<RelationInfo> out;
  for (RelationInfo& r : relations()) {
    if (r.to == type) out.push_back(std::move(r));
  }
  return out;
}

std::optional<RelationInfo> Graph::relation(const GraphID& from, std::string_view key,
                                            const std::optional<GraphID>& to) const {
  for (RelationInfo& r : relationsFrom(from)) {
    if (text::canonicallyEqual(r.key, key) && (!to || r.to == *to)) return std::move(r);
  }
  return std::nullopt;
}

std::vector<RelationInfo> Graph::relationsWithRole(std::string_view role) const {
  std::vector<RelationInfo> out;
  for (RelationInfo& r : relations()) {
    if (r.has(role)) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace ovra
