// TypeInfo: one type of the catalog, read from its type node.
//
// A plain record with no link back to the graph. Reading never fails: a
// missing or ill-kinded value falls back (key to the identifier's text, title
// to the key, roles to the string elements of "roles", order to the number
// "_order"; "schema" is present whenever the key is, a null included).
// Equality and hashing cover every field, so a changed schema, title or order
// makes two readings unequal.
#ifndef OVRA_GRAPH_TYPE_INFO_H_
#define OVRA_GRAPH_TYPE_INFO_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph_id.h"
#include "graph/node.h"
#include "json/json_value.h"

namespace ovra {

struct TypeInfo {
  GraphID id;
  std::string key;
  std::string title;
  std::optional<std::string> description;
  std::optional<JSONValue> schema;
  std::vector<std::string> roles;
  std::optional<double> order;

  TypeInfo() = default;
  explicit TypeInfo(const Node& node);

  // True when `roles` holds an entry equal to `role`.
  bool has(std::string_view role) const;
  // What a reading of the type node `node` would hold, read in place without
  // a record: its key, and whether its roles hold `role`.
  static std::string_view keyOf(const Node& node);
  static bool has(const Node& node, std::string_view role);

  std::size_t hash() const;
  friend bool operator==(const TypeInfo& a, const TypeInfo& b);
};

struct TypeInfoHash {
  std::size_t operator()(const TypeInfo& t) const { return t.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_TYPE_INFO_H_
