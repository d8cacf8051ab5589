// GraphID: the identifier of a node, an edge, a type or a relation.
//
// Any string is a valid identifier; nothing is checked, trimmed or normalised,
// and the text form is the raw string itself. Equality and hashing are those of
// text (canonically equivalent strings are equal; byte-identical strings always
// are); `<` orders by the code points of the canonically composed forms.
//
// The raw string is immutable and shared between copies (an atomic reference
// count), and its hash is computed once, so copying an identifier and looking
// it up in a map are cheap. Copies may be used from different threads.
#ifndef OVRA_GRAPH_GRAPH_ID_H_
#define OVRA_GRAPH_GRAPH_ID_H_

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/uuid.h"

namespace ovra {

class GraphID {
 public:
  // The empty identifier.
  GraphID() noexcept = default;
  // A literal becomes the raw string unchanged: GraphID id = "meta:type";
  GraphID(const char* raw) : GraphID(std::string_view(raw)) {}
  explicit GraphID(std::string_view raw);
  explicit GraphID(const std::string& raw) : GraphID(std::string_view(raw)) {}
  explicit GraphID(std::string&& raw);
  // The UUID's canonical upper-case text.
  explicit GraphID(const UUID& uuid) : GraphID(uuid.uuidString()) {}

  GraphID(const GraphID& other) noexcept;
  GraphID(GraphID&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  GraphID& operator=(const GraphID& other) noexcept;
  GraphID& operator=(GraphID&& other) noexcept;
  ~GraphID();

  // A new identifier from a freshly generated random (version 4) UUID.
  static GraphID make();

  const std::string& rawValue() const;
  const std::string& description() const { return rawValue(); }
  bool empty() const { return rawValue().empty(); }

  // The UUID the raw string spells in the 36-character hyphenated form (hex
  // digits of either case); absent otherwise.
  std::optional<UUID> uuid() const;

  // Whether the raw string begins with `prefix` (byte for byte).
  bool startsWith(std::string_view prefix) const {
    return std::string_view(rawValue()).substr(0, prefix.size()) == prefix;
  }

  std::size_t hash() const;

  // True when both hold the same shared string (then they are surely equal).
  bool sharesStorageWith(const GraphID& other) const { return rep_ == other.rep_; }

  friend bool operator==(const GraphID& a, const GraphID& b);
  friend std::weak_ordering operator<=>(const GraphID& a, const GraphID& b);

 private:
  struct Rep;
  Rep* rep_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const GraphID& id);

struct GraphIDHash {
  std::size_t operator()(const GraphID& id) const { return id.hash(); }
};

}  // namespace ovra

template <>
struct std::hash<ovra::GraphID> {
  std::size_t operator()(const ovra::GraphID& id) const { return id.hash(); }
};

#endif  // OVRA_GRAPH_GRAPH_ID_H_
