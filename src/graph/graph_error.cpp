/*
 * Builds the error's developer summary once, at construction, as the case name followed by its
 * payload in parentheses, so that what() only hands out a stored string.
 */
#include "graph/graph_error.h"

#include <array>
#include <string_view>

namespace ovra {
namespace {

// Indexed by the variant's position, so a new case needs its name at the same place.
constexpr std::array<std::string_view, 12> kNames = {
    "unknown",        "duplicate",      "unknownType", "unknownRelation",
    "wrongEndpoints", "cardinality",    "invalidValues", "metaIsReadOnly",
    "inUse",          "corruptJournal", "storage",     "invalidDocument"};

std::string summarize(const GraphError::Case& c) {
  std::string out(kNames[c.index()]);
  out += '(';
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, GraphError::WrongEndpoints>) {
          out += e.relation.rawValue() + ", " + e.from.rawValue() + ", " + e.to.rawValue();
        } else if constexpr (std::is_same_v<T, GraphError::Cardinality>) {
          out += e.relation.rawValue() + ", " + e.node.rawValue();
        } else if constexpr (std::is_same_v<T, GraphError::InvalidValues>) {
          out += e.id.rawValue();
          // With id a and problems x and y the result is invalidValues(a, x, y); with no problems
          // it is invalidValues(a).
          for (const std::string& p : e.problems) out += ", " + p;
        } else if constexpr (std::is_same_v<T, GraphError::CorruptJournal>) {
          out += std::to_string(e.line);
        } else if constexpr (std::is_same_v<T, GraphError::Storage> ||
                             std::is_same_v<T, GraphError::InvalidDocument>) {
          out += e.text;
        } else {
          out += e.id.rawValue();
        }
      },
      c);
  out += ')';
  return out;
}

}  // namespace

// case_ is declared before summary_ and so is filled first; the summary reads case_ because c has
// been moved from.
GraphError::GraphError(Case c) : case_(std::move(c)), summary_(summarize(case_)) {}

}  // namespace ovra
