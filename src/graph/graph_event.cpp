#include "graph/graph_event.h"

#include <cmath>

#include "graph/hashing.h"

namespace ovra {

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

std::optional<GraphEvent> GraphEvent::fromJSON(const JSONValue& json) {
  const JSONObject* object = json.object();
  if (object == nullptr) return std::nullopt;
  const JSONValue* at = object->get("at");
  if (at == nullptr) return std::nullopt;
  std::optional<double> seconds = at->number();
  if (!seconds) return std::nullopt;
  const JSONValue* change = object->get("change");
  if (change == nullptr) return std::nullopt;
  std::optional<GraphChange> read = GraphChange::fromJSON(*change);
  if (!read) return std::nullopt;
  return GraphEvent(*seconds, std::move(*read));
}

std::size_t GraphEvent::hash() const {
  std::size_t seed = hashing::ofDouble(at_);
  hashing::combine(seed, change_.hash());
  return seed;
}

}  // namespace ovra
