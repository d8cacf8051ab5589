/*
 * Writes an event as its moment and its change, hashes it, and reads it back by checking the
 * moment first, leaving the change to GraphChange and passing both to the rounding constructor.
 */
#include "graph/graph_event.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "json/hashing.h"

namespace ovra {

// For example 0.0625 becomes 62.5, then 63, then 0.063, and -0.0625 becomes -0.063.
Date GraphEvent::roundToMilliseconds(Date seconds) {
  // std::round rounds halves away from zero, before 1970 as after.
  return std::round(seconds * 1000.0) / 1000.0;
}

JSONValue GraphEvent::json() const {
  JSONObject object;
  object.set("at", JSONValue(at_));
  object.set("change", change_.json());
  return JSONValue(std::move(object));
}

namespace {

template <typename Value>  // JSONValue (taken over) or const JSONValue (copied)
std::optional<GraphEvent> readEvent(Value& json) {
  auto* object = json.object();
  if (object == nullptr) return std::nullopt;
  const JSONValue* at = std::as_const(*object).get("at");
  if (at == nullptr) return std::nullopt;
  std::optional<double> seconds = at->number();
  if (!seconds) return std::nullopt;
  auto* change = object->get("change");
  if (change == nullptr) return std::nullopt;
  std::optional<GraphChange> read;
  if constexpr (std::is_const_v<Value>) {
    read = GraphChange::fromJSON(*change);
  } else {
    // The pointed-to value is an lvalue, so without the move the copying overload would be chosen.
    read = GraphChange::fromJSON(std::move(*change));
  }
  if (!read) return std::nullopt;
  return GraphEvent(*seconds, std::move(*read));
}

}  // namespace

std::optional<GraphEvent> GraphEvent::fromJSON(const JSONValue& json) { return readEvent(json); }

std::optional<GraphEvent> GraphEvent::fromJSON(JSONValue&& json) { return readEvent(json); }

std::size_t GraphEvent::hash() const {
  // The moment is already rounded, so events made at 5.0001 and 5.0002 both hash 5 here.
  std::size_t seed = hashing::ofDouble(at_);
  hashing::combine(seed, change_.hash());
  return seed;
}

}  // namespace ovra
