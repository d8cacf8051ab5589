/*
 * Validates, looks up, codes and hashes a pair of limits; only make checks the range, so limits
 * read through decode or fromJSON can hold numbers that make would refuse.
 */
#include "model/limits.h"

#include <functional>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/ovra_core_error.h"

namespace ovra {

Limits Limits::make(std::int64_t active, std::optional<std::int64_t> waiting) {
  if (!range.contains(active)) throw OvraCoreError::invalidLimit(active);
  if (waiting && !range.contains(*waiting)) throw OvraCoreError::invalidLimit(*waiting);
  return Limits{active, waiting};
}

std::optional<std::int64_t> Limits::limit(Stage stage) const {
  switch (stage) {
    case Stage::active:
      return active;
    case Stage::waiting:
      return waiting;
    case Stage::queue:
    case Stage::done:
      return std::nullopt;
  }
  // Reached only by a Stage value outside the four cases above.
  return std::nullopt;
}

JSONValue Limits::json() const {
  JSONObject object;
  object.set("active", JSONValue(active));
  if (waiting) object.set("waiting", JSONValue(*waiting));
  return JSONValue(std::move(object));
}

Limits Limits::decode(const CodingReader& reader) {
  // Braced initialisers run left to right, so an error in "active" is thrown before "waiting" is
  // read.
  return Limits{reader.requiredInteger("active"), reader.optionalInteger("waiting")};
}

std::optional<Limits> Limits::fromJSON(const JSONValue& value) {
  // Through the compact text, as a stored file would be read: a value that
  // does not survive the text (a non-finite number) does not read either.
  try {
    JSONValue decoded = decodeJSON(value.serialized(false));
    return decode(CodingReader(decoded));
  } catch (const DecodingError&) {
    // Only DecodingError turns into absent; other exceptions reach the caller.
    return std::nullopt;
  }
}

std::size_t LimitsHash::operator()(const Limits& limits) const {
  std::size_t h = std::hash<std::int64_t>()(limits.active);
  // Adding 1 keeps an absent waiting apart from 0. Where integers hash to themselves, active 3
  // gives 93 with waiting absent, 94 with 0.
  std::size_t w = limits.waiting ? std::hash<std::int64_t>()(*limits.waiting) + 1 : 0;
  return h * 31 + w;
}

}  // namespace ovra
