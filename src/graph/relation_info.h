// RelationInfo: one relation of the catalog, read from its relation edge.
//
// A plain record with no link back to the graph. Reading never fails: key,
// title, schema, roles and order fall back as for TypeInfo; "inverseTitle" is
// read when it is a string; "many" and "contains" are false unless they hold a
// boolean. `from`/`to` are the type identifiers of the ends; "meta:type" at an
// end means any type. Equality and hashing cover every field.
#ifndef OVRA_GRAPH_RELATION_INFO_H_
#define OVRA_GRAPH_RELATION_INFO_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/edge.h"
#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

struct RelationInfo {
  GraphID id;
  std::string key;
  std::string title;
  std::optional<std::string> inverseTitle;
  GraphID from;
  GraphID to;
  bool many = false;
  bool contains = false;
  std::optional<JSONValue> schema;
  std::vector<std::string> roles;
  std::optional<double> order;

  RelationInfo() = default;
  explicit RelationInfo(const Edge& edge);

  // True when `roles` holds an entry equal to `role`.
  bool has(std::string_view role) const;

  std::size_t hash() const;
  friend bool operator==(const RelationInfo& a, const RelationInfo& b);
};

struct RelationInfoHash {
  std::size_t operator()(const RelationInfo& r) const { return r.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_RELATION_INFO_H_
