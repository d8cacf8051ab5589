// TimelineFactCache: the process-wide store of derived TimelineFacts, keyed
// by node identifier and valid while the node's history stamp (the number of
// its events and the moment of the last) is unchanged, so that a rebuild
// after a small change re-reads only the histories that changed.
//
// Entries are keyed by identifier alone, not by graph: a fact is handed out
// for any graph in which the node's stamp equals the stored one. When a new
// entry finds `capacity` entries stored, the map is emptied whole first.
//
// Thread-safe: one mutex guards the map and `computed`. The stamp is read and
// a missing fact is derived outside the lock, so two threads missing on one
// node may both derive it (both count); the later store wins, and both facts
// are equal for equal histories. Never fails.
#ifndef OVRA_TIMELINE_TIMELINE_FACT_CACHE_H_
#define OVRA_TIMELINE_TIMELINE_FACT_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "graph/graph.h"
#include "graph/graph_id.h"
#include "timeline/timeline_fact.h"

namespace ovra {

class TimelineFactCache {
 public:
  struct Stats {
    std::size_t entries = 0;
    std::int64_t computed = 0;
    friend bool operator==(const Stats&, const Stats&) = default;
  };

  // The capacity of the shared cache.
  static constexpr std::size_t sharedCapacity = 20000;

  // The one process-wide cache, made on first use.
  static TimelineFactCache& shared();

  explicit TimelineFactCache(std::size_t capacity) : capacity_(capacity) {}
  TimelineFactCache(const TimelineFactCache&) = delete;
  TimelineFactCache& operator=(const TimelineFactCache&) = delete;

  std::size_t capacity() const { return capacity_; }

  // The fact of the node `id` in `graph`: the stored one while its stamp
  // matches, else derived from Graph::history and stored.
  TimelineFact fact(const GraphID& id, const Graph& graph);

  // The number of stored entries and of facts derived since the cache was
  // made, read together.
  Stats stats() const;

  // Empties the map; `computed` keeps counting.
  void removeAll();

 private:
  struct Entry {
    Graph::HistoryStamp stamp;
    TimelineFact fact;
  };

  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::unordered_map<GraphID, Entry, GraphIDHash> entries_;
  std::int64_t computed_ = 0;
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_FACT_CACHE_H_
