// FieldChange: one step in the life of one value key of one node or edge, as
// read back from the graph's history (Graph::fieldHistory).
//
// `at` is the moment of the event that made the step; `value` is the value
// set then, absent when a patch removed the key (a created or patched JSON
// null stays a present null); `note` is the note of the patch that made the
// step, always absent for a step made by a creation. Equality and hashing
// cover all three fields.
#ifndef OVRA_GRAPH_FIELD_CHANGE_H_
#define OVRA_GRAPH_FIELD_CHANGE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "graph/date.h"
#include "json/json_value.h"

namespace ovra {

struct FieldChange {
  Date at = 0;
  std::optional<JSONValue> value;
  std::optional<std::string> note;

  std::size_t hash() const;
  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

struct FieldChangeHash {
  std::size_t operator()(const FieldChange& c) const { return c.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_FIELD_CHANGE_H_
