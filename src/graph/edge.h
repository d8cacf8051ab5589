// Edge: a directed, typed link between two nodes, a plain value.
//
// `id`, `type` (the relation), `from`, `to` and `createdAt` never change: a
// different link is a new edge. `updatedAt` is the moment of the last creation,
// patch or restore; `removedAt` is present while the edge is removed. Equality
// and hashing cover every field in declaration order.
#ifndef OVRA_GRAPH_EDGE_H_
#define OVRA_GRAPH_EDGE_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "graph/date.h"
#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

struct Edge {
  GraphID id;
  GraphID type;
  GraphID from;
  GraphID to;
  JSONObject values;
  Date createdAt = 0;
  Date updatedAt = 0;
  std::optional<Date> removedAt;

  Edge() = default;
  // An absent `updatedAt` equals `createdAt`.
  Edge(GraphID id, GraphID type, GraphID from, GraphID to, JSONObject values, Date createdAt,
       std::optional<Date> updatedAt = std::nullopt, std::optional<Date> removedAt = std::nullopt)
      : id(std::move(id)),
        type(std::move(type)),
        from(std::move(from)),
        to(std::move(to)),
        values(std::move(values)),
        createdAt(createdAt),
        updatedAt(updatedAt.value_or(createdAt)),
        removedAt(removedAt) {}

  bool isRemoved() const { return removedAt.has_value(); }

  // The value under `key`, null when missing.
  const JSONValue* operator[](std::string_view key) const { return values.get(key); }

  std::size_t hash() const;
  friend bool operator==(const Edge&, const Edge&) = default;
};

struct EdgeHash {
  std::size_t operator()(const Edge& e) const { return e.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_EDGE_H_
