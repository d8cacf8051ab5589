// Checked batches: Graph::perform, the semantic checks of one change
// (Graph::validate) and the change that undoes a change (Graph::inverse).
//
// perform() works on a copy of the graph (cheap: maps and lists are shared
// until changed) and replaces the graph only when every change of the batch
// passed its checks and applied; any failure leaves the graph untouched.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "platform/text.h"

namespace ovra {
namespace {

const char kTypeKeyFixed[] = "key: ключ типа неизменен";
const char kRelationKeyFixed[] = "key: ключ связи неизменен";

const JSONValue* keyOf(const JSONObject& values) { return values.get("key"); }

// The schema that values of nodes of `type` must satisfy: the type schema for
// "meta:type", else the live type's "schema" (null when it has none). Read in
// place from the type node: a batch on a large graph copies no schema.
const JSONValue* schemaOfType(const Graph& graph, const GraphID& type) {
  if (type == Meta::type()) return &Meta::typeSchema();
  const Node* node = graph.nodes().find(type);
  if (node == nullptr || node->isRemoved() || !(node->type == Meta::type())) {
    throw GraphError::unknownType(type);
  }
  return node->values.get(Meta::TypeField::schema);
}

bool isMany(const Edge& relation) {
  const JSONValue* many = relation.values.get(Meta::RelationField::many);
  return many != nullptr && many->boolean() == true;
}

// Fails with invalidValues when the values' user fields break the schema.
void checkValues(const Graph& graph, const JSONObject& values, const GraphID& id,
                 const JSONValue* schema) {
  if (schema == nullptr) return;
  std::vector<std::string> problems;
  graph.validator().check(JSONValue(values.userFields()), *schema, std::string(), problems);
  if (!problems.empty()) throw GraphError::invalidValues(id, std::move(problems));
}

void checkPatch(const Graph& graph, const GraphID& id, const JSONObject& patch,
                const JSONObject& result, const JSONValue& schema, bool ignoreUnknown,
                bool requireAll) {
  std::vector<std::string> problems =
      graph.validator().patchProblems(patch, result, schema, ignoreUnknown, requireAll);
  if (!problems.empty()) throw GraphError::invalidValues(id, std::move(problems));
}

// A type key may be held by one live type only.
void checkUniqueKey(const Graph& graph, const JSONObject& values, const GraphID& id) {
  const JSONValue* key = keyOf(values);
  const std::string* k = key ? key->string() : nullptr;
  if (!k) return;
  for (const TypeInfo& type : graph.types()) {
    if (text::canonicallyEqual(type.key, *k) && !(type.id == id)) {
      throw GraphError::invalidValues(id, {"key: тип «" + *k + "» уже есть"});
    }
  }
}

// A relation key may be held by one live relation per pair of end types.
void checkUniqueRelationKey(const Graph& graph, const JSONObject& values, const GraphID& id,
                            const GraphID& from, const GraphID& to) {
  const JSONValue* key = keyOf(values);
  const std::string* k = key ? key->string() : nullptr;
  if (!k) return;
  for (const RelationInfo& relation : graph.relationsFrom(from)) {
    if (text::canonicallyEqual(relation.key, *k) && relation.to == to && !(relation.id == id)) {
      throw GraphError::invalidValues(id, {"key: связь «" + *k + "» у типа уже есть"});
    }
  }
}

// The ends of an edge of `relationID` must fit the relation's end types
// ("meta:type" at an end accepts any type).
void checkEndpoints(const Graph& graph, const GraphID& relationID, const GraphID& fromType,
                    const GraphID& toType) {
  if (relationID == Meta::relation()) return;
  const Edge* relation = graph.liveRelationEdge(relationID);
  if (relation == nullptr) throw GraphError::unknownRelation(relationID);
  bool fromFits = relation->from == fromType || relation->from == Meta::type();
  bool toFits = relation->to == toType || relation->to == Meta::type();
  if (!fromFits || !toFits) {
    throw GraphError::wrongEndpoints(relationID, relation->from, relation->to);
  }
}

}  // namespace

GraphTransaction Graph::perform(const std::vector<GraphChange>& changes, Date at) {
  Graph working = *this;
  const Date moment = GraphEvent::roundToMilliseconds(at);
  // A moment that is not a finite number would be written to the journal as
  // null and make the line unreadable: it is refused like a non-finite value.
  if (!changes.empty() && !std::isfinite(moment)) {
    throw GraphError::invalidValues(changes.front().subject(), {GraphChange::kNotFinite});
  }
  GraphTransaction transaction;
  transaction.events.reserve(changes.size());
  for (const GraphChange& change : changes) {
    if (const char* problem = change.storageProblem()) {
      throw GraphError::invalidValues(change.subject(), {problem});
    }
    working.validate(change);
    if (std::optional<GraphChange> inverse = working.inverse(change)) {
      transaction.undo.push_back(std::move(*inverse));
    }
    GraphEvent event(moment, change);
    working.apply(event);
    transaction.events.push_back(std::move(event));
  }
  // The undo list runs from the last change's inverse to the first's.
  std::reverse(transaction.undo.begin(), transaction.undo.end());
  *this = std::move(working);
  return transaction;
}

void Graph::validate(const GraphChange& change) const {
  // The live node / edge an edit names ("meta:" items are read-only).
  auto editableNode = [&](const GraphID& id) -> const Node& {
    if (Meta::isMeta(id)) throw GraphError::metaIsReadOnly(id);
    const Node* node = nodes_.find(id);
    if (node == nullptr || node->isRemoved()) throw GraphError::unknown(id);
    return *node;
  };
  auto editableEdge = [&](const GraphID& id) -> const Edge& {
    if (Meta::isMeta(id)) throw GraphError::metaIsReadOnly(id);
    const Edge* edge = edges_.find(id);
    if (edge == nullptr || !isLive(*edge)) throw GraphError::unknown(id);
    return *edge;
  };
  auto liveNode = [&](const GraphID& id) -> const Node* {
    const Node* node = nodes_.find(id);
    return node != nullptr && !node->isRemoved() ? node : nullptr;
  };
  // Whether `node` has an outgoing edge of `relation` that `counts`.
  auto hasOutgoingWhere = [&](const GraphID& node, const GraphID& relation, const auto& counts) {
    const IDList* ids = outgoingIndex_.find(node);
    if (ids == nullptr) return false;
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const Edge* edge = edges_.find((*ids)[i]);
      if (edge != nullptr && edge->type == relation && counts(*edge)) return true;
    }
    return false;
  };
  auto hasOutgoing = [&](const GraphID& node, const GraphID& relation) {
    return hasOutgoingWhere(node, relation, [&](const Edge& edge) { return isLive(edge); });
  };
  // Fails with cardinality(relation, source) when restoring the removed node
  // `restored` would make live again an edge of a single-edge relation whose
  // source then holds another live edge of it. An edge comes back when it is
  // not removed and both its ends are live once the node is.
  auto checkEdgesComingBack = [&](const GraphID& restored) {
    auto liveOnceRestored = [&](const Edge& edge) {
      return !edge.isRemoved() && (edge.from == restored || liveNode(edge.from) != nullptr) &&
             (edge.to == restored || liveNode(edge.to) != nullptr);
    };
    auto check = [&](const IDList* ids) {
      if (ids == nullptr) return;
      for (std::size_t i = 0; i < ids->size(); ++i) {
        const Edge* edge = edges_.find((*ids)[i]);
        if (edge == nullptr || edge->type == Meta::relation() || !liveOnceRestored(*edge)) continue;
        const Edge* relation = liveRelationEdge(edge->type);
        if (relation == nullptr || isMany(*relation)) continue;
        auto another = [&](const Edge& other) { return !(other.id == edge->id) && liveOnceRestored(other); };
        if (hasOutgoingWhere(edge->from, edge->type, another)) {
          throw GraphError::cardinality(edge->type, edge->from);
        }
      }
    };
    check(outgoingIndex_.find(restored));
    check(incomingIndex_.find(restored));
  };
  auto hasLiveNodeOfType = [&](const GraphID& type) {
    const IDList* ids = nodesByType_.find(type);
    if (ids == nullptr) return false;
    for (std::size_t i = 0; i < ids->size(); ++i) {
      if (liveNode((*ids)[i]) != nullptr) return true;
    }
    return false;
  };
  auto hasLiveEdgeOfType = [&](const GraphID& relation) {
    const IDList* ids = edgesByType_.find(relation);
    if (ids == nullptr) return false;
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const Edge* edge = edges_.find((*ids)[i]);
      if (edge != nullptr && isLive(*edge)) return true;
    }
    return false;
  };
  auto requireFree = [&](const GraphID& id) {
    if (nodes_.contains(id) || edges_.contains(id)) throw GraphError::duplicate(id);
  };

  switch (change.kind()) {
    case GraphChange::Kind::nodeCreated: {
      const auto& c = *change.as<GraphChange::NodeCreated>();
      requireFree(c.id);
      const JSONValue* schema = schemaOfType(*this, c.type);
      checkValues(*this, c.values, c.id, schema);
      if (c.type == Meta::type()) checkUniqueKey(*this, c.values, c.id);
      return;
    }
    case GraphChange::Kind::nodePatched: {
      const auto& c = *change.as<GraphChange::NodePatched>();
      const Node& node = editableNode(c.id);
      const JSONValue* schema = schemaOfType(*this, node.type);
      // The patched values are needed only to check a type's values whole; the
      // patch check below does not ask for required members of the result.
      const bool isType = node.type == Meta::type();
      const JSONObject result = isType ? node.values.patched(c.values) : JSONObject();
      if (schema) checkPatch(*this, c.id, c.values, result, *schema, false, false);
      if (isType) {
        checkValues(*this, result, c.id, &Meta::typeSchema());
        checkUniqueKey(*this, result, c.id);
        if (const JSONValue* key = keyOf(c.values)) {
          const JSONValue* current = keyOf(node.values);
          if (current == nullptr || !(*current == *key)) {
            throw GraphError::invalidValues(c.id, {kTypeKeyFixed});
          }
        }
      }
      return;
    }
    case GraphChange::Kind::nodeRetyped: {
      const auto& c = *change.as<GraphChange::NodeRetyped>();
      const Node& node = editableNode(c.id);
      if (node.type == Meta::type() || c.type == Meta::type()) {
        throw GraphError::metaIsReadOnly(c.id);
      }
      const JSONValue* schema = schemaOfType(*this, c.type);
      if (schema) checkPatch(*this, c.id, node.values, node.values, *schema, true, true);
      for (const Edge& edge : outgoing(c.id)) {
        if (edge.type == Meta::relation()) continue;
        std::optional<RelationInfo> relation = this->relation(edge.type);
        if (!relation) throw GraphError::unknownRelation(edge.type);
        const Node* target = liveNode(edge.to);
        bool fromFits = relation->from == c.type || relation->from == Meta::type();
        bool toFits = relation->to == Meta::type() || (target && relation->to == target->type);
        if (!fromFits || !toFits) {
          throw GraphError::wrongEndpoints(edge.type, relation->from, relation->to);
        }
      }
      for (const Edge& edge : incoming(c.id)) {
        if (edge.type == Meta::relation()) continue;
        std::optional<RelationInfo> relation = this->relation(edge.type);
        if (!relation) throw GraphError::unknownRelation(edge.type);
        const Node* source = liveNode(edge.from);
        bool fromFits =
            relation->from == Meta::type() || (source && relation->from == source->type);
        bool toFits = relation->to == c.type || relation->to == Meta::type();
        if (!fromFits || !toFits) {
          throw GraphError::wrongEndpoints(edge.type, relation->from, relation->to);
        }
      }
      return;
    }
    case GraphChange::Kind::nodeRemoved: {
      const auto& c = *change.as<GraphChange::NodeRemoved>();
      const Node& node = editableNode(c.id);
      if (node.type == Meta::type() && hasLiveNodeOfType(c.id)) throw GraphError::inUse(c.id);
      return;
    }
    case GraphChange::Kind::nodeRestored: {
      const auto& c = *change.as<GraphChange::NodeRestored>();
      if (Meta::isMeta(c.id)) throw GraphError::metaIsReadOnly(c.id);
      const Node* node = nodes_.find(c.id);
      if (node == nullptr || !node->isRemoved()) throw GraphError::unknown(c.id);
      if (node->type == Meta::type()) {
        // A restored type must not bring back a key that a live type now
        // holds: two live types never share a key.
        checkUniqueKey(*this, node->values, c.id);
      } else if (!type(node->type)) {
        throw GraphError::unknownType(node->type);
      }
      checkEdgesComingBack(c.id);
      return;
    }
    case GraphChange::Kind::edgeCreated: {
      const auto& c = *change.as<GraphChange::EdgeCreated>();
      requireFree(c.id);
      const Node* from = liveNode(c.from);
      if (from == nullptr) throw GraphError::unknown(c.from);
      const Node* to = liveNode(c.to);
      if (to == nullptr) throw GraphError::unknown(c.to);
      checkEndpoints(*this, c.type, from->type, to->type);
      if (c.type == Meta::relation()) {
        if (!(from->type == Meta::type()) || !(to->type == Meta::type())) {
          throw GraphError::wrongEndpoints(Meta::relation(), Meta::type(), Meta::type());
        }
        checkValues(*this, c.values, c.id, &Meta::relationSchema());
        checkUniqueRelationKey(*this, c.values, c.id, c.from, c.to);
      } else {
        const Edge* relation = liveRelationEdge(c.type);
        if (relation == nullptr) throw GraphError::unknownRelation(c.type);
        checkValues(*this, c.values, c.id, relation->values.get(Meta::RelationField::schema));
        if (!isMany(*relation) && hasOutgoing(c.from, c.type)) {
          throw GraphError::cardinality(c.type, c.from);
        }
      }
      return;
    }
    case GraphChange::Kind::edgePatched: {
      const auto& c = *change.as<GraphChange::EdgePatched>();
      const Edge& edge = editableEdge(c.id);
      if (edge.type == Meta::relation()) {
        checkValues(*this, edge.values.patched(c.values), c.id, &Meta::relationSchema());
        if (const JSONValue* key = keyOf(c.values)) {
          const JSONValue* current = keyOf(edge.values);
          if (current == nullptr || !(*current == *key)) {
            throw GraphError::invalidValues(c.id, {kRelationKeyFixed});
          }
        }
      } else {
        const Edge* relation = liveRelationEdge(edge.type);
        const JSONValue* schema =
            relation ? relation->values.get(Meta::RelationField::schema) : nullptr;
        if (schema) checkPatch(*this, c.id, c.values, JSONObject(), *schema, false, false);
      }
      return;
    }
    case GraphChange::Kind::edgeRemoved: {
      const auto& c = *change.as<GraphChange::EdgeRemoved>();
      const Edge& edge = editableEdge(c.id);
      if (edge.type == Meta::relation() && hasLiveEdgeOfType(c.id)) throw GraphError::inUse(c.id);
      return;
    }
    case GraphChange::Kind::edgeRestored: {
      const auto& c = *change.as<GraphChange::EdgeRestored>();
      if (Meta::isMeta(c.id)) throw GraphError::metaIsReadOnly(c.id);
      const Edge* edge = edges_.find(c.id);
      if (edge == nullptr || !edge->isRemoved()) throw GraphError::unknown(c.id);
      // An edge restored while an end node is removed would stay not live:
      // its inverse (removing it) could never run.
      if (liveNode(edge->from) == nullptr) throw GraphError::unknown(edge->from);
      if (liveNode(edge->to) == nullptr) throw GraphError::unknown(edge->to);
      if (edge->type == Meta::relation()) {
        // As for types: a restored relation must not duplicate the key of a
        // live relation between the same end types.
        checkUniqueRelationKey(*this, edge->values, c.id, edge->from, edge->to);
      } else {
        const Edge* relation = liveRelationEdge(edge->type);
        if (relation && !isMany(*relation) && hasOutgoing(edge->from, edge->type)) {
          throw GraphError::cardinality(edge->type, edge->from);
        }
      }
      return;
    }
  }
}

std::optional<GraphChange> Graph::inverse(const GraphChange& change) const {
  switch (change.kind()) {
    case GraphChange::Kind::nodeCreated:
      return GraphChange::nodeRemoved(change.subject());
    case GraphChange::Kind::nodePatched: {
      const auto& c = *change.as<GraphChange::NodePatched>();
      const Node* node = nodes_.find(c.id);
      if (node == nullptr) return std::nullopt;
      return GraphChange::nodePatched(c.id, node->values.inverse(c.values));
    }
    case GraphChange::Kind::nodeRetyped: {
      const auto& c = *change.as<GraphChange::NodeRetyped>();
      const Node* node = nodes_.find(c.id);
      if (node == nullptr) return std::nullopt;
      return GraphChange::nodeRetyped(c.id, node->type);
    }
    case GraphChange::Kind::nodeRemoved:
      return GraphChange::nodeRestored(change.subject());
    case GraphChange::Kind::nodeRestored:
      return GraphChange::nodeRemoved(change.subject());
    case GraphChange::Kind::edgeCreated:
      return GraphChange::edgeRemoved(change.subject());
    case GraphChange::Kind::edgePatched: {
      const auto& c = *change.as<GraphChange::EdgePatched>();
      const Edge* edge = edges_.find(c.id);
      if (edge == nullptr) return std::nullopt;
      return GraphChange::edgePatched(c.id, edge->values.inverse(c.values));
    }
    case GraphChange::Kind::edgeRemoved:
      return GraphChange::edgeRestored(change.subject());
    case GraphChange::Kind::edgeRestored:
      return GraphChange::edgeRemoved(change.subject());
  }
  return std::nullopt;
}

}  // namespace ovra
