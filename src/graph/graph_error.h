// GraphError: the error of the graph store. Every throwing operation of the
// graph store except the JSON parser throws exactly this type.
//
// Twelve cases, in this order, each with its payload:
//   unknown(id)                 the node or edge a change names does not exist
//   duplicate(id)               a creation would reuse an identifier
//   unknownType(id)             the type named does not exist
//   unknownRelation(id)         the relation named does not exist
//   wrongEndpoints(relation, from, to)   an edge's ends do not fit its relation
//   cardinality(relation, node) a second edge of a single-valued relation
//   invalidValues(id, problems) values break their schema / are not finite
//   metaIsReadOnly(id)          the element to edit is a "meta:" item
//   inUse(id)                   a type or relation still has live elements
//   corruptJournal(line)        a journal line (counted from 1) is unreadable
//   storage(text)               a file operation failed (the system's text)
//   invalidDocument(text)       a type graph document cannot be applied
// It carries no user-facing texts; what() is a developer's summary only.
// Equality is structural.
#ifndef OVRA_GRAPH_GRAPH_ERROR_H_
#define OVRA_GRAPH_GRAPH_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/graph_id.h"

namespace ovra {

class GraphError : public std::exception {
 public:
  struct Unknown {
    GraphID id;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct Duplicate {
    GraphID id;
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  struct UnknownType {
    GraphID id;
    friend bool operator==(const UnknownType&, const UnknownType&) = default;
  };
  struct UnknownRelation {
    GraphID id;
    friend bool operator==(const UnknownRelation&, const UnknownRelation&) = default;
  };
  struct WrongEndpoints {
    GraphID relation;
    GraphID from;
    GraphID to;
    friend bool operator==(const WrongEndpoints&, const WrongEndpoints&) = default;
  };
  struct Cardinality {
    GraphID relation;
    GraphID node;
    friend bool operator==(const Cardinality&, const Cardinality&) = default;
  };
  struct InvalidValues {
    GraphID id;
    std::vector<std::string> problems;
    friend bool operator==(const InvalidValues&, const InvalidValues&) = default;
  };
  struct MetaIsReadOnly {
    GraphID id;
    friend bool operator==(const MetaIsReadOnly&, const MetaIsReadOnly&) = default;
  };
  struct InUse {
    GraphID id;
    friend bool operator==(const InUse&, const InUse&) = default;
  };
  struct CorruptJournal {
    std::int64_t line;
    friend bool operator==(const CorruptJournal&, const CorruptJournal&) = default;
  };
  struct Storage {
    std::string text;
    friend bool operator==(const Storage&, const Storage&) = default;
  };
  struct InvalidDocument {
    std::string text;
    friend bool operator==(const InvalidDocument&, const InvalidDocument&) = default;
  };

  using Case = std::variant<Unknown, Duplicate, UnknownType, UnknownRelation, WrongEndpoints,
                            Cardinality, InvalidValues, MetaIsReadOnly, InUse, CorruptJournal,
                            Storage, InvalidDocument>;
  enum class Kind {
    unknown,
    duplicate,
    unknownType,
    unknownRelation,
    wrongEndpoints,
    cardinality,
    invalidValues,
    metaIsReadOnly,
    inUse,
    corruptJournal,
    storage,
    invalidDocument
  };

  explicit GraphError(Case c);
  GraphError(const GraphError&) = default;
  GraphError(GraphError&&) noexcept = default;
  GraphError& operator=(const GraphError&) = default;
  GraphError& operator=(GraphError&&) noexcept = default;
  ~GraphError() override = default;

  static GraphError unknown(GraphID id) { return GraphError(Unknown{std::move(id)}); }
  static GraphError duplicate(GraphID id) { return GraphError(Duplicate{std::move(id)}); }
  static GraphError unknownType(GraphID id) { return GraphError(UnknownType{std::move(id)}); }
  static GraphError unknownRelation(GraphID id) {
    return GraphError(UnknownRelation{std::move(id)});
  }
  static GraphError wrongEndpoints(GraphID relation, GraphID from, GraphID to) {
    return GraphError(WrongEndpoints{std::move(relation), std::move(from), std::move(to)});
  }
  static GraphError cardinality(GraphID relation, GraphID node) {
    return GraphError(Cardinality{std::move(relation), std::move(node)});
  }
  static GraphError invalidValues(GraphID id, std::vector<std::string> problems) {
    return GraphError(InvalidValues{std::move(id), std::move(problems)});
  }
  static GraphError metaIsReadOnly(GraphID id) {
    return GraphError(MetaIsReadOnly{std::move(id)});
  }
  static GraphError inUse(GraphID id) { return GraphError(InUse{std::move(id)}); }
  static GraphError corruptJournal(std::int64_t line) { return GraphError(CorruptJournal{line}); }
  static GraphError storage(std::string text) { return GraphError(Storage{std::move(text)}); }
  static GraphError invalidDocument(std::string text) {
    return GraphError(InvalidDocument{std::move(text)});
  }

  const Case& value() const { return case_; }
  Kind kind() const { return static_cast<Kind>(case_.index()); }
  // The payload when the error is of case T, else null.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }

  // A developer's summary such as "unknown(task-1)".
  const char* what() const noexcept override { return summary_.c_str(); }

  friend bool operator==(const GraphError& a, const GraphError& b) { return a.case_ == b.case_; }

 private:
  Case case_;
  std::string summary_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_ERROR_H_
