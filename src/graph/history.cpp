// The past of a graph, read back from the events it applied: the events of
// one element, their stamp, the steps of one value key, and the whole graph
// as it stood at a moment.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/field_change.h"
#include "graph/graph.h"

namespace ovra {

std::size_t FieldChange::hash() const {
  std::size_t h = std::hash<double>()(at == 0 ? 0.0 : at);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(value ? value->hash() + 1 : 0);
  mix(note ? std::hash<std::string>()(*note) + 1 : 0);
  return h;
}

std::vector<GraphEvent> Graph::history(const GraphID& id) const {
  std::vector<GraphEvent> result;
  const PositionList* positions = eventPositions(id);
  if (positions == nullptr) return result;
  result.reserve(positions->size());
  for (std::size_t i = 0; i < positions->size(); ++i) result.push_back(events_[(*positions)[i]]);
  return result;
}

Graph::HistoryStamp Graph::historyStamp(const GraphID& id) const {
  const PositionList* positions = eventPositions(id);
  if (positions == nullptr || positions->empty()) return HistoryStamp{};
  return HistoryStamp{positions->size(), events_[positions->back()].at()};
}

std::vector<FieldChange> Graph::fieldHistory(const GraphID& id, std::string_view key) const {
  std::vector<FieldChange> steps;
  const PositionList* positions = eventPositions(id);
  if (positions == nullptr) return steps;
  for (std::size_t i = 0; i < positions->size(); ++i) {
    const GraphEvent& event = events_[(*positions)[i]];
    const GraphChange& change = event.change();
    const JSONObject* values = nullptr;
    const std::optional<std::string>* note = nullptr;
    bool created = false;
    if (const auto* c = change.as<GraphChange::NodeCreated>()) {
      values = &c->values;
      created = true;
    } else if (const auto* c = change.as<GraphChange::EdgeCreated>()) {
      values = &c->values;
      created = true;
    } else if (const auto* c = change.as<GraphChange::NodePatched>()) {
      values = &c->values;
      note = &c->note;
    } else if (const auto* c = change.as<GraphChange::EdgePatched>()) {
      values = &c->values;
      note = &c->note;
    }
    if (values == nullptr) continue;
    const JSONValue* value = values->get(key);
    if (value == nullptr) continue;
    FieldChange step;
    step.at = event.at();
    if (created) {
      step.value = *value;  // a created null stays a present null
    } else {
      if (!value->isNull()) step.value = *value;  // a patched null removed the key
      step.note = *note;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

Graph Graph::state(Date at) const {
  // A filter over the whole journal, not a cut at the first later event: an
  // event applied after a later-dated one but dated earlier still counts.
  std::vector<GraphEvent> kept;
  for (const GraphEvent& event : events()) {
    if (event.at() <= at) kept.push_back(event);
  }
  return Graph(std::span<const GraphEvent>(kept), validator_);
}

}  // namespace ovra
