// Limits: the work-in-progress limits of a board or scope. `active` is the
// most tasks allowed in the stage active; `waiting` the most allowed in
// waiting, absent when waiting is unlimited. Equality and hashing cover both
// fields; an absent waiting limit differs from every number.
//
// The plain aggregate stores any numbers unchecked (journal replay and stored
// "_limits" values are taken as they are); `Limits::make` is the validating
// constructor for user input.
//
// JSON form: {"active": n} or {"active": n, "waiting": m}. "active" is always
// written and required when read; "waiting" is written only when present and
// read as absent when missing or null; other members are ignored; reading does
// not check the range.
#ifndef OVRA_MODEL_LIMITS_H_
#define OVRA_MODEL_LIMITS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/stage.h"

namespace ovra {

class CodingReader;
class JSONValue;

struct Limits {
  std::int64_t active = 3;
  std::optional<std::int64_t> waiting;

  // Active 3, waiting absent: what a fresh board starts with.
  static Limits standard() { return Limits{3, std::nullopt}; }

  // A closed range of limits.
  struct Range {
    std::int64_t lowerBound;
    std::int64_t upperBound;
    constexpr bool contains(std::int64_t n) const { return n >= lowerBound && n <= upperBound; }
  };
  // The valid range of one limit, 1 to 99 inclusive.
  static constexpr Range range{1, 99};

  // The limits with both values unchanged. Throws OvraCoreError.invalidLimit
  // carrying `active` when it lies outside the range; otherwise carrying
  // `waiting` when that is present and outside the range.
  static Limits make(std::int64_t active, std::optional<std::int64_t> waiting);

  // The limit of a stage: active for active, waiting for waiting, absent for
  // queue and done.
  std::optional<std::int64_t> limit(Stage stage) const;

  // The JSON form.
  JSONValue json() const;

  // Reads the JSON form at the reader's path, as the standard decoder does:
  // "active" must be a whole number (keyNotFound when missing), "waiting" is
  // absent when missing or null. Throws DecodingError.
  static Limits decode(const CodingReader& reader);

  // Reads a stored value (such as a scope's "_limits") as limits: the value is
  // written as compact JSON text and decoded from it in the JSON form above.
  // Absent when that fails. The range is not checked: {"active": 0} reads.
  static std::optional<Limits> fromJSON(const JSONValue& value);

  friend bool operator==(const Limits&, const Limits&) = default;
};

struct LimitsHash {
  std::size_t operator()(const Limits& limits) const;
};

}  // namespace ovra

#endif  // OVRA_MODEL_LIMITS_H_
