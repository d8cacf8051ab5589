// OvraCoreError: the one error of the workspace, board, catalog and record
// operations. Every domain operation that can fail for a domain reason throws
// this type and no other.
//
// Nineteen cases; sixteen carry a payload, three (emptyTitle,
// mainBoardIsPermanent, mainSpaceIsPermanent) carry none. The error carries no
// message text: callers that show it map the case to their own words, and
// what() only names the case. Two errors are equal when they are of the same
// case with equal payloads (a graph payload compares by GraphError equality).
#ifndef OVRA_MODEL_OVRA_CORE_ERROR_H_
#define OVRA_MODEL_OVRA_CORE_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include "model/stage.h"
#include "graph/graph_error.h"
#include "platform/uuid.h"

namespace ovra {

class OvraCoreError : public std::exception {
 public:
  enum class Kind {
    invalidLimit,
    unknownItem,
    alreadyThere,
    limitReached,
    corruptJournal,
    unknownBoard,
    storage,
    unknownProperty,
    invalidValue,
    readOnlyProperty,
    requiredProperty,
    unknownRecord,
    unknownSpace,
    unknownType,
    legacyUnreadable,
    graph,
    emptyTitle,
    mainBoardIsPermanent,
    mainSpaceIsPermanent,
  };

  // Payloads, one per case, in the order of Kind.
  struct InvalidLimit {
    std::int64_t limit;  // the offending limit
    friend bool operator==(const InvalidLimit&, const InvalidLimit&) = default;
  };
  struct UnknownItem {
    UUID id;
    friend bool operator==(const UnknownItem&, const UnknownItem&) = default;
  };
  struct AlreadyThere {
    UUID id;
    Stage stage;  // the stage the task already is in
    friend bool operator==(const AlreadyThere&, const AlreadyThere&) = default;
  };
  struct LimitReached {
    Stage stage;
    std::int64_t limit;
    friend bool operator==(const LimitReached&, const LimitReached&) = default;
  };
  struct CorruptJournal {
    std::int64_t line;  // the failing line
    friend bool operator==(const CorruptJournal&, const CorruptJournal&) = default;
  };
  struct UnknownBoard {
    std::string id;
    friend bool operator==(const UnknownBoard&, const UnknownBoard&) = default;
  };
  struct Storage {
    std::string description;
    friend bool operator==(const Storage&, const Storage&) = default;
  };
  struct UnknownProperty {
    std::string name;
    friend bool operator==(const UnknownProperty&, const UnknownProperty&) = default;
  };
  struct InvalidValue {
    std::string text;
    friend bool operator==(const InvalidValue&, const InvalidValue&) = default;
  };
  struct ReadOnlyProperty {
    std::string name;
    friend bool operator==(const ReadOnlyProperty&, const ReadOnlyProperty&) = default;
  };
  struct RequiredProperty {
    std::string name;
    friend bool operator==(const RequiredProperty&, const RequiredProperty&) = default;
  };
  struct UnknownRecord {
    std::string name;
    friend bool operator==(const UnknownRecord&, const UnknownRecord&) = default;
  };
  struct UnknownSpace {
    std::string id;
    friend bool operator==(const UnknownSpace&, const UnknownSpace&) = default;
  };
  struct UnknownType {
    std::string name;
    friend bool operator==(const UnknownType&, const UnknownType&) = default;
  };
  struct LegacyUnreadable {
    std::string file;  // the older-format file that failed to read
    friend bool operator==(const LegacyUnreadable&, const LegacyUnreadable&) = default;
  };
  struct GraphFailure {
    GraphError error;  // the graph store's failure, unchanged
    friend bool operator==(const GraphFailure&, const GraphFailure&) = default;
  };
  struct EmptyTitle {
    friend bool operator==(const EmptyTitle&, const EmptyTitle&) = default;
  };
  struct MainBoardIsPermanent {
    friend bool operator==(const MainBoardIsPermanent&, const MainBoardIsPermanent&) = default;
  };
  struct MainSpaceIsPermanent {
    friend bool operator==(const MainSpaceIsPermanent&, const MainSpaceIsPermanent&) = default;
  };

  // Alternatives stand in the order of Kind, so index() is the kind.
  using Case = std::variant<InvalidLimit, UnknownItem, AlreadyThere, LimitReached, CorruptJournal,
                            UnknownBoard, Storage, UnknownProperty, InvalidValue,
                            ReadOnlyProperty, RequiredProperty, UnknownRecord, UnknownSpace,
                            UnknownType, LegacyUnreadable, GraphFailure, EmptyTitle,
                            MainBoardIsPermanent, MainSpaceIsPermanent>;

  explicit OvraCoreError(Case value);

  // One maker per case.
  static OvraCoreError invalidLimit(std::int64_t limit);
  static OvraCoreError unknownItem(const UUID& id);
  static OvraCoreError alreadyThere(const UUID& id, Stage stage);
  static OvraCoreError limitReached(Stage stage, std::int64_t limit);
  static OvraCoreError corruptJournal(std::int64_t line);
  static OvraCoreError unknownBoard(std::string id);
  static OvraCoreError storage(std::string description);
  static OvraCoreError unknownProperty(std::string name);
  static OvraCoreError invalidValue(std::string text);
  static OvraCoreError readOnlyProperty(std::string name);
  static OvraCoreError requiredProperty(std::string name);
  static OvraCoreError unknownRecord(std::string name);
  static OvraCoreError unknownSpace(std::string id);
  static OvraCoreError unknownType(std::string name);
  static OvraCoreError legacyUnreadable(std::string file);
  static OvraCoreError graph(GraphError error);
  static OvraCoreError emptyTitle();
  static OvraCoreError mainBoardIsPermanent();
  static OvraCoreError mainSpaceIsPermanent();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Case& value() const { return value_; }

  // The payload when the error is of that case, else nullptr.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&value_);
  }

  // The case name ("invalidLimit", "graph", ...).
  const char* what() const noexcept override;

  friend bool operator==(const OvraCoreError& a, const OvraCoreError& b) {
    return a.value_ == b.value_;
  }

 private:
  Case value_;
};

// The case name of a kind, spelled as the case ("unknownBoard").
const char* caseName(OvraCoreError::Kind kind);

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_CORE_ERROR_H_
