// The type and relation catalog of a graph: read afresh on every call.
//
// Each query picks its elements by what it asks for (end, key, role) straight
// from the stored values, puts only those in catalog order and reads a record
// for each of them: a record copies its schema, so reading every type or
// relation to keep a few would cost the whole catalog on every call. Picking
// before ordering keeps the result: a stable order of a subsequence is the
// subsequence of the stable order.
#include "graph/graph.h"
#include "graph/catalog_read.h"
#include "graph/meta.h"
#include "platform/text.h"

namespace ovra {

namespace {

// The elements in catalog order, each order read once.
template <class Element>
std::vector<const Element*> catalogOrdered(std::vector<const Element*> elements) {
  // Carries the order next to its pointer, because Graph::ordered asks for it twice in each
  // comparison. Elements with orders 2, none, 1, 2 come out as 1, the first 2, the second 2, then
  // the one without.
  struct Entry {
    const Element* element;
    std::optional<double> order;
  };
  std::vector<Entry> entries;
  entries.reserve(elements.size());
  for (const Element* e : elements) entries.push_back({e, catalog_read::order(e->values)});
  entries = Graph::ordered(std::move(entries), [](const Entry& e) { return e.order; });
  // The sort neither adds nor drops entries, so the incoming vector is overwritten in place and
  // returned.
  for (std::size_t i = 0; i < entries.size(); ++i) elements[i] = entries[i].element;
  return elements;
}

// Builds each record directly from its element and keeps the given order. The pointers must not be
// null. The records are values of their own, so they outlast later changes to the graph, which the
// pointers do not.
template <class Record, class Element>
std::vector<Record> recordsOf(const std::vector<const Element*>& elements) {
  std::vector<Record> out;
  out.reserve(elements.size());
  for (const Element* e : elements) out.emplace_back(*e);
  return out;
}

}  // namespace

// Walks the index of nodes typed Meta::type() instead of all nodes. The index order is what breaks
// ties between equal catalog orders. When no such index list exists the result is empty.
template <class Pick>
std::vector<const Node*> Graph::typeNodesWhere(Pick pick) const {
  std::vector<const Node*> out;
  if (const IDList* ids = nodesByType_.find(Meta::type())) {
    ids->forEach([&](const GraphID& id) {
      // Tested on the identifier alone, before the lookup. It keeps the bootstrap type out of
      // every list, although type(id) still returns it.
      if (Meta::isMeta(id)) return;
      const Node* node = nodes_.find(id);
      if (node != nullptr && !node->isRemoved() && pick(*node)) out.push_back(node);
    });
  }
  return catalogOrdered(std::move(out));
}

// The edge counterpart of typeNodesWhere, walking the edges typed Meta::relation().
template <class Pick>
std::vector<const Edge*> Graph::relationEdgesWhere(Pick pick) const {
  std::vector<const Edge*> out;
  if (const IDList* ids = edgesByType_.find(Meta::relation())) {
    ids->forEach([&](const GraphID& id) {
      if (Meta::isMeta(id)) return;
      const Edge* edge = edges_.find(id);
      // Here `pick` runs before the liveness test, which also has to consider both end nodes. A
      // predicate passed in therefore sees removed edges too and may rely on nothing but the
      // edge's own fields.
      if (edge != nullptr && pick(*edge) && isLive(*edge)) out.push_back(edge);
    });
  }
  return catalogOrdered(std::move(out));
}

std::vector<const Node*> Graph::typeNodes() const {
  return typeNodesWhere([](const Node&) { return true; });
}

std::vector<const Edge*> Graph::relationEdges() const {
  return relationEdgesWhere([](const Edge&) { return true; });
}

std::optional<TypeInfo> Graph::type(const GraphID& id) const {
  const Node* node = nodes_.find(id);
  // A live node of any other type gives nothing, so callers can pass an arbitrary node identifier.
  if (node == nullptr || node->isRemoved() || !(node->type == Meta::type())) return std::nullopt;
  return TypeInfo(*node);
}

std::optional<TypeInfo> Graph::typeWithKey(std::string_view key) const {
  // Collects every match before taking the front, because the first match in index order need not
  // be first in the catalog. If two types share a key with orders 5 and 2, the one with order 2 is
  // returned.
  std::vector<const Node*> found = typeNodesWhere(
      [&](const Node& n) { return text::canonicallyEqual(catalog_read::key(n.values, n.id.rawValue()), key); });
  if (found.empty()) return std::nullopt;
  return TypeInfo(*found.front());
}

std::optional<TypeInfo> Graph::typeOf(const GraphID& nodeID) const {
  const Node* node = nodes_.find(nodeID);
  if (node == nullptr || node->isRemoved()) return std::nullopt;
  // Going through type() means a live node whose type has been removed yields nothing.
  return type(node->type);
}

std::vector<TypeInfo> Graph::types() const { return recordsOf<TypeInfo>(typeNodes()); }

std::vector<TypeInfo> Graph::typesWithRole(std::string_view role) const {
  return recordsOf<TypeInfo>(typeNodesWhere([&](const Node& n) { return catalog_read::holdsRole(n.values, role); }));
}

const Edge* Graph::liveRelationEdge(const GraphID& id) const {
  const Edge* edge = edges_.find(id);
  // Liveness covers both ends, so a relation disappears as soon as either type it joins is
  // removed, even if the edge itself was not. Unlike type(), this lookup refuses "meta:"
  // identifiers, which keeps it in step with relations().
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

std::vector<RelationInfo> Graph::relations() const { return recordsOf<RelationInfo>(relationEdges()); }

std::vector<RelationInfo> Graph::relationsFrom(const GraphID& type) const {
  // A removed type needs no check of its own: the edges at it are not live, so the list is empty.
  // The same holds for relationsTo().
  return recordsOf<RelationInfo>(relationEdgesWhere([&](const Edge& e) { return e.from == type; }));
}

std::vector<RelationInfo> Graph::relationsTo(const GraphID& type) const {
  return recordsOf<RelationInfo>(relationEdgesWhere([&](const Edge& e) { return e.to == type; }));
}

// Without `to`, the catalog order decides among targets. If A has relations with one key to B
// (order 2) and to C (order 1), asking for A and the key gives the edge to C; passing B as `to`
// gives the other.
const Edge* Graph::relationEdge(const GraphID& from, std::string_view key,
                                const std::optional<GraphID>& to) const {
  std::vector<const Edge*> found = relationEdgesWhere([&](const Edge& e) {
    return e.from == from && (!to || e.to == *to) &&
           text::canonicallyEqual(catalog_read::key(e.values, e.id.rawValue()), key);
  });
  return found.empty() ? nullptr : found.front();
}

std::optional<RelationInfo> Graph::relation(const GraphID& from, std::string_view key,
                                            const std::optional<GraphID>& to) const {
  // Selects through relationEdge(), so both always agree on which relation is meant, and copies
  // just the one record.
  const Edge* edge = relationEdge(from, key, to);
  if (edge == nullptr) return std::nullopt;
  return RelationInfo(*edge);
}

std::optional<RelationInfo> Graph::containmentRelation(const GraphID& from, const GraphID& to) const {
  // The flag is part of the predicate, so a relation between the same two types that does not
  // contain is passed over even when it comes earlier in the catalog.
  std::vector<const Edge*> found = relationEdgesWhere([&](const Edge& e) {
    return e.from == from && e.to == to && catalog_read::flag(e.values, "contains");
  });
  if (found.empty()) return std::nullopt;
  return RelationInfo(*found.front());
}

std::vector<RelationInfo> Graph::relationsWithRole(std::string_view role) const {
  // The role is tested on the stored values, so relations without it are never copied into
  // records.
  return recordsOf<RelationInfo>(
      relationEdgesWhere([&](const Edge& e) { return catalog_read::holdsRole(e.values, role); }));
}

}  // namespace ovra
