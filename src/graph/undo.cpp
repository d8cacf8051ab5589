/*
 * Filters a transaction's inverse changes down to those that do not overwrite later work. A first
 * pass over the events gathers the last value the transaction's patches wrote for each element and
 * key; a second pass over the inverse list compares these with the present graph. The first pass
 * must finish before any inverse is judged.
 */
#include "graph/undo.h"

#include <optional>
#include <unordered_map>
#include <utility>

namespace ovra {
namespace {

using Written = std::unordered_map<GraphID, JSONObject, GraphIDHash>;

// The values of the element under `id`, removed ones included.
const JSONObject* currentValues(const Graph& graph, const GraphID& id) {
  if (const Node* node = graph.nodes().find(id)) return &node->values;
  if (const Edge* edge = graph.edges().find(id)) return &edge->values;
  return nullptr;
}

// The members of `patch` whose key still holds what the transaction wrote.
JSONObject untouched(const Graph& graph, const Written& written, const GraphID& id,
                     const JSONObject& patch) {
  static const JSONObject kEmpty;
  const JSONObject* current = currentValues(graph, id);
  if (current == nullptr) current = &kEmpty;
  auto found = written.find(id);
  const JSONObject* wrote = found == written.end() ? &kEmpty : &found->second;

  JSONObject kept;
  for (const JSONObject::Entry& member : patch) {
    const JSONValue* last = wrote->get(member.key);
    bool keep;
    // No patch of this transaction wrote the key, so there is nothing to compare and the inverse
    // member stays.
    if (last == nullptr) {
      keep = true;
    } else if (last->isNull()) {
      keep = !current->contains(member.key);
    } else {
      const JSONValue* now = current->get(member.key);
      // If the transaction set "title" to "B" and it now reads "C", the member is dropped; if it
      // still reads "B", it is kept.
      keep = now != nullptr && *now == *last;
    }
    if (keep) kept.set(member.key, member.value);
  }
  return kept;
}

}  // namespace

std::vector<GraphChange> undo(const GraphTransaction& transaction, const Graph& against) {
  Written written;
  for (const GraphEvent& event : transaction.events) {
    const GraphChange& change = event.change();
    const JSONObject* patch = nullptr;
    if (const auto* c = change.as<GraphChange::NodePatched>()) patch = &c->values;
    if (const auto* c = change.as<GraphChange::EdgePatched>()) patch = &c->values;
    if (patch == nullptr) continue;
    JSONObject& wrote = written[change.subject()];
    // Later patches overwrite earlier ones, so after writes of "B" and then "C" only "C" counts,
    // and all inverses of that key are judged against it. Nulls are stored too, marking deletions.
    for (const JSONObject::Entry& member : *patch) wrote.set(member.key, member.value);
  }

  std::vector<GraphChange> result;
  result.reserve(transaction.undo.size());
  for (const GraphChange& change : transaction.undo) {
    if (const auto* c = change.as<GraphChange::NodePatched>()) {
      JSONObject kept = untouched(against, written, c->id, c->values);
      if (!kept.isEmpty()) result.push_back(GraphChange::nodePatched(c->id, std::move(kept), c->note));
    } else if (const auto* c = change.as<GraphChange::EdgePatched>()) {
      JSONObject kept = untouched(against, written, c->id, c->values);
      if (!kept.isEmpty()) result.push_back(GraphChange::edgePatched(c->id, std::move(kept), c->note));
    } else {
      // Structural changes pass through in their place, keeping the order of the list.
      result.push_back(change);
    }
  }
  return result;
}

}  // namespace ovra
