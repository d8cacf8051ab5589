/*
 * Serves facts from a map guarded by one mutex: fact() compares stamps under the lock, derives a
 * missing or outdated fact outside it, then locks again to store the result.
 */
#include "timeline/timeline_fact_cache.h"

#include <utility>
#include <vector>

namespace ovra {

TimelineFactCache& TimelineFactCache::shared() {
  static TimelineFactCache cache(sharedCapacity);
  return cache;
}

TimelineFact TimelineFactCache::fact(const GraphID& id, const Graph& graph) {
  // Taken before the history is read, so the stored stamp does not count events newer than the
  // fact.
  const Graph::HistoryStamp stamp = graph.historyStamp(id);
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(id);
    if (found != entries_.end() && found->second.stamp == stamp) return found->second.fact;
  }
  // Derived without the lock: other builds keep reading meanwhile.
  const std::vector<GraphEvent> history = graph.history(id);
  TimelineFact fact(history);
  std::lock_guard<std::mutex> guard(lock_);
  // Replacing an outdated entry in a full map empties it too.
  if (entries_.size() >= capacity_) entries_.clear();
  entries_.insert_or_assign(id, Entry{stamp, fact});
  ++computed_;
  return fact;
}

TimelineFactCache::Stats TimelineFactCache::stats() const {
  std::lock_guard<std::mutex> guard(lock_);
  return Stats{entries_.size(), computed_};
}

void TimelineFactCache::removeAll() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

}  // namespace ovra
