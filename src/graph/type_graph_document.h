// TypeGraphDocument: a graph's types and relations as one JSON document,
// {"types": [...], "relations": [...]}, described by keys, not identifiers.
//
// exportGraph() writes the live types and relations of a graph. changes()
// plans the changes that make a graph's types and relations match a document;
// it never changes the graph and checks no value against a schema: the caller
// performs the plan as one validated batch (Graph::perform). Type entries
// hold "key" and the other type values; relation entries hold "key", "from"
// and "to" (type keys, "*" for any type) and the other relation values. Keys
// beginning with "_" are never read from a document and never written.
//
// New items get the identifiers "type:" + key and "rel:" + from + "." + key +
// "." + to, with the texts exactly as the document writes them.
#ifndef OVRA_GRAPH_TYPE_GRAPH_DOCUMENT_H_
#define OVRA_GRAPH_TYPE_GRAPH_DOCUMENT_H_

#include <optional>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_change.h"
#include "json/json_value.h"

namespace ovra {

struct TypeGraphDocument {
  TypeGraphDocument() = delete;

  // The document of the graph's live types and relations, in catalog order.
  // A relation end that is "meta:type" is written "*"; a relation with an end
  // that is neither a live type nor "meta:type" is left out.
  static JSONValue exportGraph(const Graph& graph);

  // The changes that bring `graph` in line with `document`: type entries in
  // document order (patch an existing type, restore a removed one, or create
  // one), then relation entries likewise; with `removeMissing`, then the
  // removals of the relations and then of the types the document does not
  // name. Throws GraphError (invalidDocument with the problem's text, or
  // duplicate with an identifier held by something that is not a removed
  // type); the first failing entry ends the import.
  static std::vector<GraphChange> changes(const JSONValue& document, const Graph& graph,
                                          bool removeMissing);

  // The values patch that turns `from` into `to` (changed or new keys set to
  // their wanted value in `to`'s order, then keys missing from `to` set to
  // null), or absent when nothing differs.
  static std::optional<JSONObject> patch(const JSONObject& from, const JSONObject& to);
};

}  // namespace ovra

#endif  // OVRA_GRAPH_TYPE_GRAPH_DOCUMENT_H_
