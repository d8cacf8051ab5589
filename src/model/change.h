// Change: one change of a board. The board replays changes, its operations
// return them, the graph bridge translates them to and from graph changes,
// and the older file format stores them line by line. Fifteen cases, in this
// order: added, retyped, patched, renamed, described, moved, started,
// removed, restored, ranked, waiting, commented, noted, kept, limitsChanged.
// Two changes are equal when they are of the same case with equal fields.
//
// JSON form: an object with exactly one member named after the case, whose
// value is an object of the case's fields under their names, in field order
// (a coder that sorts keys reorders them). Optional fields are written only
// when present and read as absent when missing or null. limitsChanged keeps
// its one unlabelled field under "_0": {"limitsChanged": {"_0": {"active": 3}}}.
// Task identifiers are written as upper-case UUID text and read in either
// case. Moments go through a date strategy chosen by the caller (the coder's
// date setting); the system's journals use seconds since 1970 as a number.
//
// Reading considers only members named after a case: any other member is
// ignored. When not exactly one such member is present it fails with a type
// mismatch, "Invalid number of keys found, expected one.", at the change
// object's path. Within the case object other members are ignored, a missing
// required field fails with keyNotFound, a null one with valueNotFound, a
// member of the wrong kind with typeMismatch.
#ifndef OVRA_MODEL_CHANGE_H_
#define OVRA_MODEL_CHANGE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "graph/date.h"
#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/limits.h"
#include "model/stage.h"
#include "platform/uuid.h"

namespace ovra {

// How moments are written and read in a coded record.
enum class DateStrategy {
  // Seconds since 1970-01-01T00:00:00Z as a JSON number, fractions kept.
  secondsSince1970,
  // Milliseconds since 1970 as a JSON number.
  millisecondsSince1970,
  // Seconds since 2001-01-01T00:00:00Z as a JSON number (the coder's
  // default form of a moment when no strategy is set).
  secondsSinceReferenceDate,
};

// Writes a moment by the strategy.
JSONValue encodeDate(Date date, DateStrategy strategy);
// Reads a moment by the strategy. Throws DecodingError.
Date decodeDate(const CodingReader& reader, DateStrategy strategy);

class Change {
 public:
  // A task's values by property name. Key order carries no meaning: equality
  // ignores it, and the written form lists keys in ascending order.
  using Values = std::map<std::string, JSONValue>;

  struct Added {
    UUID id;
    std::string title;
    std::optional<Values> values;
    std::optional<std::string> type;
    friend bool operator==(const Added&, const Added&) = default;
  };
  struct Retyped {
    UUID id;
    std::optional<std::string> type;
    friend bool operator==(const Retyped&, const Retyped&) = default;
  };
  struct Patched {
    UUID id;
    Values values;  // a JSON null removes the key
    friend bool operator==(const Patched&, const Patched&) = default;
  };
  struct Renamed {
    UUID id;
    std::string title;
    friend bool operator==(const Renamed&, const Renamed&) = default;
  };
  struct Described {
    UUID id;
    std::string notes;
    friend bool operator==(const Described&, const Described&) = default;
  };
  struct Moved {
    UUID id;
    Stage to;
    std::optional<std::string> reason;
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Started {
    UUID id;
    Date at;
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct Removed {
    UUID id;
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Restored {
    UUID id;
    friend bool operator==(const Restored&, const Restored&) = default;
  };
  struct Ranked {
    UUID id;
    double rank;
    friend bool operator==(const Ranked&, const Ranked&) = default;
  };
  struct Waiting {
    UUID id;
    std::string what;
    std::optional<Date> checkAt;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct Commented {
    UUID id;
    std::string text;
    friend bool operator==(const Commented&, const Commented&) = default;
  };
  struct Noted {
    std::string text;
    friend bool operator==(const Noted&, const Noted&) = default;
  };
  struct Kept {
    UUID id;
    Date until;
    friend bool operator==(const Kept&, const Kept&) = default;
  };
  struct LimitsChanged {
    Limits limits;  // written under "_0"
    friend bool operator==(const LimitsChanged&, const LimitsChanged&) = default;
  };

  using Case = std::variant<Added, Retyped, Patched, Renamed, Described, Moved, Started, Removed,
                            Restored, Ranked, Waiting, Commented, Noted, Kept, LimitsChanged>;
  // The case, in the order of the variant.
  enum class Kind {
    added,
    retyped,
    patched,
    renamed,
    described,
    moved,
    started,
    removed,
    restored,
    ranked,
    waiting,
    commented,
    noted,
    kept,
    limitsChanged,
  };

  Change(Added c) : case_(std::move(c)) {}
  Change(Retyped c) : case_(std::move(c)) {}
  Change(Patched c) : case_(std::move(c)) {}
  Change(Renamed c) : case_(std::move(c)) {}
  Change(Described c) : case_(std::move(c)) {}
  Change(Moved c) : case_(std::move(c)) {}
  Change(Started c) : case_(std::move(c)) {}
  Change(Removed c) : case_(std::move(c)) {}
  Change(Restored c) : case_(std::move(c)) {}
  Change(Ranked c) : case_(std::move(c)) {}
  Change(Waiting c) : case_(std::move(c)) {}
  Change(Commented c) : case_(std::move(c)) {}
  Change(Noted c) : case_(std::move(c)) {}
  Change(Kept c) : case_(std::move(c)) {}
  Change(LimitsChanged c) : case_(std::move(c)) {}

  const Case& value() const { return case_; }
  // The payload handed over, for a reader that keeps its texts and values
  // (the change is left holding moved-from values).
  Case& mutableValue() { return case_; }
  Kind kind() const { return static_cast<Kind>(case_.index()); }
  // The payload when the change is of case T, else null.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }

  // The task the change concerns; absent for noted and limitsChanged.
  std::optional<UUID> taskID() const;

  // The case name, spelled as in the JSON form ("limitsChanged").
  static std::string_view name(Kind kind);

  // The JSON form, members in field order.
  JSONValue json(DateStrategy dates = DateStrategy::secondsSince1970) const;
  // Reads the JSON form at the reader's path. Throws DecodingError.
  static Change decode(const CodingReader& reader,
                       DateStrategy dates = DateStrategy::secondsSince1970);
  // Reads the JSON form from a value (its path is the top level).
  // Throws DecodingError.
  static Change fromJSON(const JSONValue& value,
                         DateStrategy dates = DateStrategy::secondsSince1970);

  // The JSON text through the standard encoder. Throws EncodingError (a
  // non-finite number).
  std::string encoded(const JSONEncodeOptions& options = {},
                      DateStrategy dates = DateStrategy::secondsSince1970) const;
  // Reads JSON text through the standard decoder. Throws DecodingError.
  static Change decoded(std::string_view text,
                        DateStrategy dates = DateStrategy::secondsSince1970);

  friend bool operator==(const Change&, const Change&) = default;

 private:
  Case case_;
};

}  // namespace ovra

#endif  // OVRA_MODEL_CHANGE_H_
