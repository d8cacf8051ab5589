// GraphChange: one change of a node or an edge, the only way a graph changes.
//
// Nine cases, in this order: nodeCreated, nodePatched, nodeRetyped,
// nodeRemoved, nodeRestored, edgeCreated, edgePatched, edgeRemoved,
// edgeRestored. A patch's values are a top-level merge patch (a null member
// deletes the key, see JSONObject::patched). Equality is structural; the value
// is hashable.
//
// JSON form (the journal's): an object with exactly one member, the case name,
// whose value is the payload object with its members in this order:
//   nodeCreated  {"id", "type", "values"}
//   nodePatched / edgePatched  {"id", "values"[, "note"]}
//   nodeRetyped  {"id", "type"}
//   nodeRemoved / nodeRestored / edgeRemoved / edgeRestored  {"id"}
//   edgeCreated  {"id", "type", "from", "to", "values"}
// Reading is lenient where the journal may be: a missing or non-object
// "values" reads as an empty object, a non-text "note" as absent, unknown
// members are ignored; a wrong shape reads as absent (never an error).
#ifndef OVRA_GRAPH_GRAPH_CHANGE_H_
#define OVRA_GRAPH_GRAPH_CHANGE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

class GraphChange {
 public:
  // Equality of two optional notes, canonically equivalent texts being equal.
  static bool notesEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);

  struct NodeCreated {
    GraphID id;
    GraphID type;
    JSONObject values;
    friend bool operator==(const NodeCreated&, const NodeCreated&) = default;
  };
  struct NodePatched {
    GraphID id;
    JSONObject values;
    std::optional<std::string> note;
    // Notes compare as texts do everywhere: canonically equivalent ones are equal.
    friend bool operator==(const NodePatched& a, const NodePatched& b) {
      return a.id == b.id && a.values == b.values && notesEqual(a.note, b.note);
    }
  };
  struct NodeRetyped {
    GraphID id;
    GraphID type;
    friend bool operator==(const NodeRetyped&, const NodeRetyped&) = default;
  };
  struct NodeRemoved {
    GraphID id;
    friend bool operator==(const NodeRemoved&, const NodeRemoved&) = default;
  };
  struct NodeRestored {
    GraphID id;
    friend bool operator==(const NodeRestored&, const NodeRestored&) = default;
  };
  struct EdgeCreated {
    GraphID id;
    GraphID type;
    GraphID from;
    GraphID to;
    JSONObject values;
    friend bool operator==(const EdgeCreated&, const EdgeCreated&) = default;
  };
  struct EdgePatched {
    GraphID id;
    JSONObject values;
    std::optional<std::string> note;
    // Notes compare as texts do everywhere: canonically equivalent ones are equal.
    friend bool operator==(const EdgePatched& a, const EdgePatched& b) {
      return a.id == b.id && a.values == b.values && notesEqual(a.note, b.note);
    }
  };
  struct EdgeRemoved {
    GraphID id;
    friend bool operator==(const EdgeRemoved&, const EdgeRemoved&) = default;
  };
  struct EdgeRestored {
    GraphID id;
    friend bool operator==(const EdgeRestored&, const EdgeRestored&) = default;
  };

  using Case = std::variant<NodeCreated, NodePatched, NodeRetyped, NodeRemoved, NodeRestored,
                            EdgeCreated, EdgePatched, EdgeRemoved, EdgeRestored>;
  // The case, in the order of the variant.
  enum class Kind {
    nodeCreated,
    nodePatched,
    nodeRetyped,
    nodeRemoved,
    nodeRestored,
    edgeCreated,
    edgePatched,
    edgeRemoved,
    edgeRestored
  };

  GraphChange(NodeCreated c) : case_(std::move(c)) {}
  GraphChange(NodePatched c) : case_(std::move(c)) {}
  GraphChange(NodeRetyped c) : case_(std::move(c)) {}
  GraphChange(NodeRemoved c) : case_(std::move(c)) {}
  GraphChange(NodeRestored c) : case_(std::move(c)) {}
  GraphChange(EdgeCreated c) : case_(std::move(c)) {}
  GraphChange(EdgePatched c) : case_(std::move(c)) {}
  GraphChange(EdgeRemoved c) : case_(std::move(c)) {}
  GraphChange(EdgeRestored c) : case_(std::move(c)) {}

  static GraphChange nodeCreated(GraphID id, GraphID type, JSONObject values) {
    return NodeCreated{std::move(id), std::move(type), std::move(values)};
  }
  static GraphChange nodePatched(GraphID id, JSONObject values,
                                 std::optional<std::string> note = std::nullopt) {
    return NodePatched{std::move(id), std::move(values), std::move(note)};
  }
  static GraphChange nodeRetyped(GraphID id, GraphID type) {
    return NodeRetyped{std::move(id), std::move(type)};
  }
  static GraphChange nodeRemoved(GraphID id) { return NodeRemoved{std::move(id)}; }
  static GraphChange nodeRestored(GraphID id) { return NodeRestored{std::move(id)}; }
  static GraphChange edgeCreated(GraphID id, GraphID type, GraphID from, GraphID to,
                                 JSONObject values) {
    return EdgeCreated{std::move(id), std::move(type), std::move(from), std::move(to),
                       std::move(values)};
  }
  static GraphChange edgePatched(GraphID id, JSONObject values,
                                 std::optional<std::string> note = std::nullopt) {
    return EdgePatched{std::move(id), std::move(values), std::move(note)};
  }
  static GraphChange edgeRemoved(GraphID id) { return EdgeRemoved{std::move(id)}; }
  static GraphChange edgeRestored(GraphID id) { return EdgeRestored{std::move(id)}; }

  const Case& value() const { return case_; }
  Kind kind() const { return static_cast<Kind>(case_.index()); }
  // The payload when the change is of case T, else null.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }

  // The identifier of the node or edge the change concerns (every case has one).
  const GraphID& subject() const;
  // True for the four edge cases.
  bool isEdgeChange() const { return kind() >= Kind::edgeCreated; }

  // The case name ("nodeCreated", ...).
  static std::string_view name(Kind kind);

  // Why the change's values cannot be stored in a journal line, or null: they
  // nest deeper than a line can be read back (kTooDeep), or hold a number that
  // is not finite (kNotFinite). Depth is checked first, so the finiteness walk
  // never recurses without bound.
  const char* storageProblem() const;
  static constexpr const char* kNotFinite = "число должно быть конечным";
  static constexpr const char* kTooDeep = "слишком глубокая вложенность";

  JSONValue json() const;
  // Reads the JSON form; absent when the value is not a readable change.
  static std::optional<GraphChange> fromJSON(const JSONValue& json);
  // The same, taking the texts and values over from `json` instead of copying
  // them; `json` is left in a valid but unspecified state.
  static std::optional<GraphChange> fromJSON(JSONValue&& json);

  std::size_t hash() const;
  friend bool operator==(const GraphChange&, const GraphChange&) = default;

 private:
  friend class Graph;  // shares identifier storage in the changes it records

  Case case_;
};

struct GraphChangeHash {
  std::size_t operator()(const GraphChange& c) const { return c.hash(); }
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_CHANGE_H_
