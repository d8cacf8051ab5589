/*
 * Builds each domain error as one alternative of a variant and turns its kind back into a fixed
 * name. A maker wraps its arguments in the payload struct of its case and hands that to the
 * constructor; the struct's type alone selects the alternative, and the alternative's position
 * gives the kind. From there what() passes the kind to caseName, so the payload plays no part in
 * the name.
 */
#include "model/ovra_core_error.h"

#include <utility>

namespace ovra {

OvraCoreError::OvraCoreError(Case value) : value_(std::move(value)) {}

OvraCoreError OvraCoreError::invalidLimit(std::int64_t limit) {
  return OvraCoreError(InvalidLimit{limit});
}
// The distinct struct types keep cases with like payloads apart: unknownBoard and unknownSpace
// both hold one string, yet land at indexes 5 and 12.
OvraCoreError OvraCoreError::unknownItem(const UUID& id) { return OvraCoreError(UnknownItem{id}); }
OvraCoreError OvraCoreError::alreadyThere(const UUID& id, Stage stage) {
  return OvraCoreError(AlreadyThere{id, stage});
}
OvraCoreError OvraCoreError::limitReached(Stage stage, std::int64_t limit) {
  return OvraCoreError(LimitReached{stage, limit});
}
OvraCoreError OvraCoreError::corruptJournal(std::int64_t line) {
  return OvraCoreError(CorruptJournal{line});
}
// Text payloads are taken by value and moved on, so a caller passing a temporary pays for no copy
// of the string.
OvraCoreError OvraCoreError::unknownBoard(std::string id) {
  return OvraCoreError(UnknownBoard{std::move(id)});
}
OvraCoreError OvraCoreError::storage(std::string description) {
  return OvraCoreError(Storage{std::move(description)});
}
OvraCoreError OvraCoreError::unknownProperty(std::string name) {
  return OvraCoreError(UnknownProperty{std::move(name)});
}
OvraCoreError OvraCoreError::invalidValue(std::string text) {
  return OvraCoreError(InvalidValue{std::move(text)});
}
OvraCoreError OvraCoreError::readOnlyProperty(std::string name) {
  return OvraCoreError(ReadOnlyProperty{std::move(name)});
}
OvraCoreError OvraCoreError::requiredProperty(std::string name) {
  return OvraCoreError(RequiredProperty{std::move(name)});
}
OvraCoreError OvraCoreError::unknownRecord(std::string name) {
  return OvraCoreError(UnknownRecord{std::move(name)});
}
OvraCoreError OvraCoreError::unknownSpace(std::string id) {
  return OvraCoreError(UnknownSpace{std::move(id)});
}
OvraCoreError OvraCoreError::unknownType(std::string name) {
  return OvraCoreError(UnknownType{std::move(name)});
}
OvraCoreError OvraCoreError::legacyUnreadable(std::string file) {
  return OvraCoreError(LegacyUnreadable{std::move(file)});
}
// The whole GraphError is kept as the payload, so a handler can still reach it through
// as<GraphFailure>(), while what() says just "graph".
OvraCoreError OvraCoreError::graph(GraphError error) {
  return OvraCoreError(GraphFailure{std::move(error)});
}
OvraCoreError OvraCoreError::emptyTitle() { return OvraCoreError(EmptyTitle{}); }
OvraCoreError OvraCoreError::mainBoardIsPermanent() {
  return OvraCoreError(MainBoardIsPermanent{});
}
OvraCoreError OvraCoreError::mainSpaceIsPermanent() {
  return OvraCoreError(MainSpaceIsPermanent{});
}

// Returns a string literal, so nothing is allocated under noexcept and the pointer stays valid
// after the error is destroyed.
const char* OvraCoreError::what() const noexcept { return caseName(kind()); }

const char* caseName(OvraCoreError::Kind kind) {
  using K = OvraCoreError::Kind;
  // Without a default label, a compiler that checks enum switches can warn when a new Kind has no
  // name here.
  switch (kind) {
    case K::invalidLimit:
      return "invalidLimit";
    case K::unknownItem:
      return "unknownItem";
    case K::alreadyThere:
      return "alreadyThere";
    case K::limitReached:
      return "limitReached";
    case K::corruptJournal:
      return "corruptJournal";
    case K::unknownBoard:
      return "unknownBoard";
    case K::storage:
      return "storage";
    case K::unknownProperty:
      return "unknownProperty";
    case K::invalidValue:
      return "invalidValue";
    case K::readOnlyProperty:
      return "readOnlyProperty";
    case K::requiredProperty:
      return "requiredProperty";
    case K::unknownRecord:
      return "unknownRecord";
    case K::unknownSpace:
      return "unknownSpace";
    case K::unknownType:
      return "unknownType";
    case K::legacyUnreadable:
      return "legacyUnreadable";
    case K::graph:
      return "graph";
    case K::emptyTitle:
      return "emptyTitle";
    case K::mainBoardIsPermanent:
      return "mainBoardIsPermanent";
    case K::mainSpaceIsPermanent:
      return "mainSpaceIsPermanent";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an integer; the
  // result is never null.
  return "unknown";
}

}  // namespace ovra
