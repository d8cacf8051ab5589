// Meta: the constants of the self-describing graph.
//
// Every node type is a node whose type is "meta:type", and every relation is
// an edge of type "meta:relation" running from one type node to another. Every
// graph holds the two bootstrap items (typeNode(), relationEdge()) before its
// first event; they have no events. Identifiers beginning with "meta:" are
// read-only and never listed in the catalogs. A relation end of "meta:type"
// accepts a node of any type (written "*" in type graph documents).
//
// Meta has no instances and no state. The schemas are built once, on first
// use (thread-safe); the bootstrap items are built anew at every call.
#ifndef OVRA_GRAPH_META_H_
#define OVRA_GRAPH_META_H_

#include <string_view>

#include "graph/date.h"
#include "graph/edge.h"
#include "graph/graph_id.h"
#include "graph/node.h"
#include "json/json_value.h"

namespace ovra {

struct RelationInfo;

struct Meta {
  Meta() = delete;

  // "meta:type": the type of every type node and the bootstrap type node's id.
  static const GraphID& type();
  // "meta:relation": the type of every relation edge and the bootstrap edge's id.
  static const GraphID& relation();
  static constexpr std::string_view typeRaw = "meta:type";
  static constexpr std::string_view relationRaw = "meta:relation";
  // "*": the key standing for any type at a relation end in type documents.
  static constexpr std::string_view anyTypeKey = "*";
  // 1970-01-01T00:00:00Z: creation and update moment of the bootstrap items.
  static constexpr Date origin = 0;

  // id and type "meta:type"; values {"key": "type", "title": "Type",
  // "schema": typeSchema()}; created and updated at origin.
  static Node typeNode();
  // id and type "meta:relation", from and to "meta:type"; values
  // {"key": "relation", "title": "Relation", "many": true,
  // "schema": relationSchema()}; created and updated at origin.
  static Edge relationEdge();

  // The schema of type-node values: properties key (pattern
  // "^[a-z][A-Za-z0-9]*$"), title (minLength 1), description, schema (object),
  // roles (unique strings); key and title required; no other properties.
  static const JSONValue& typeSchema();
  // The schema of relation-edge values: key, title, inverseTitle, many,
  // contains, schema, roles; key and title required; no other properties.
  static const JSONValue& relationSchema();

  // True when the identifier's text begins with "meta:".
  static bool isMeta(const GraphID& id);
  // "type:" + key (the key is not checked).
  static GraphID typeID(std::string_view key);
  // "rel:" + from + "." + key + "." + to, joined without escaping.
  static GraphID relationID(std::string_view from, std::string_view key, std::string_view to);
  // Whether the relation may start (end) at a node of any type.
  static bool isAnyType(const RelationInfo& relation);
  static bool isAnyTarget(const RelationInfo& relation);

  // Value keys of type nodes.
  struct TypeField {
    static constexpr std::string_view key = "key";
    static constexpr std::string_view title = "title";
    static constexpr std::string_view description = "description";
    static constexpr std::string_view schema = "schema";
    static constexpr std::string_view roles = "roles";
    static constexpr std::string_view order = "_order";
  };
  // Value keys of relation edges.
  struct RelationField {
    static constexpr std::string_view key = "key";
    static constexpr std::string_view title = "title";
    static constexpr std::string_view inverseTitle = "inverseTitle";
    static constexpr std::string_view many = "many";
    static constexpr std::string_view contains = "contains";
    static constexpr std::string_view schema = "schema";
    static constexpr std::string_view roles = "roles";
    static constexpr std::string_view order = "_order";
  };
};

}  // namespace ovra

#endif  // OVRA_GRAPH_META_H_
