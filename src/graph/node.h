// Node: a vertex of the graph, a plain value.
//
// `id` and `createdAt` never change; `type` changes only by a retype; `values`
// keep their key order (keys beginning with "_" are system values);
// `updatedAt` is the moment of the last creation, patch, retype or restore;
// `removedAt` is present while the node is removed. Equality and hashing cover
// every field in declaration order (values compare entry by entry, in order).
#ifndef OVRA_GRAPH_NODE_H_
#define OVRA_GRAPH_NODE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "graph/date.h"
#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

struct Node {
  GraphID id;
  GraphID type;
  JSONObject values;
  Date createdAt = 0;
  Date updatedAt = 0;
  std::optional<Date> removedAt;

  Node() = default;
  // An absent `updatedAt` equals `createdAt`.
  Node(GraphID id, GraphID type, JSONObject values, Date createdAt,
       std::optional<Date> updatedAt = std::nullopt, std::optional<Date> removedAt = std::nullopt)
      : id(std::move(id)),
        type(std::move(type)),
        values(std::move(values)),
        createdAt(createdAt),
        updatedAt(updatedAt.value_or(createdAt)),
        removedAt(removedAt) {}

  bool isRemoved() const { return removedAt.has_value(); }

  // The value under `key` (the first entry with that key), null when missing.
  const JSONValue* operator[](std::string_view key) const { return values.get(key); }

  // The value under `key` when it is a JSON string, else absent.
  std::optional<std::string> string(std::string_view key) const {
    const JSONValue* v = values.get(key);
    if (v == nullptr || v->string() == nullptr) return std::nullopt;
    return *v->string();
  }

  std::size_t hash() const;
  friend bool operator==(const Node&, const Node&) = default;
};

struct NodeHash {
  std::size_t operator()(const Node& n) const { return n.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_NODE_H_
