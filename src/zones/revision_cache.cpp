/*
 * Builds, compares and hashes the keys that tell graph revisions apart, and owns the one shared
 * cache of event spans.
 */
#include "zones/revision_cache.h"

#include "json/hashing.h"
#include "model/ovra_graph.h"
#include "platform/text.h"

namespace ovra {

RevisionKey RevisionKey::of(const OvraGraph& graph, std::string extra) {
  // Counted without reading a kept history.
  const Graph& g = graph.graph();
  RevisionKey key;
  key.events = g.eventCount();
  if (const GraphEvent* last = g.lastEvent()) key.last = *last;
  key.extra = std::move(extra);
  return key;
}

bool operator==(const RevisionKey& a, const RevisionKey& b) {
  if (a.events != b.events) return false;
  if (a.last.has_value() != b.last.has_value()) return false;
  // Presence already agrees here, so b.last holds a value whenever a.last does.
  if (a.last && !(*a.last == *b.last)) return false;
  return text::canonicallyEqual(a.extra, b.extra);
}

std::size_t RevisionKey::hash() const {
  std::size_t seed = events;
  hashing::combine(seed, last.has_value() ? 1 : 0);
  if (last) hashing::combine(seed, last->hash());
  hashing::combine(seed, hashing::ofText(extra));
  return seed;
}

RevisionCache<std::vector<DateInterval>>& eventSpanCache() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static RevisionCache<std::vector<DateInterval>> cache(2);
  return cache;
}

}  // namespace ovra
