// RevisionCache: a small process-wide cache of values derived from one graph
// revision (a busy index, a calendar index, parsed window facts, event spans).
//
// A revision is named by the graph's event list: its length and its last
// event, plus an extra text that tells different requests on one revision apart
// (a calendar, a scope). Every performed change appends events, so a changed
// graph yields a new key and old entries age out as newer ones are stored;
// nothing is ever invalidated explicitly, and a graph value of an older
// revision still finds its entry while that entry stays.
//
// Entries are kept oldest first in the order of storing, at most `capacity` of
// them, no two with equal keys. A lookup never reorders: eviction is by age of
// storing, not by use (capacity 3: store A, B, C, read A, store D leaves B, C,
// D). Storing under a stored key replaces that entry and makes it the newest.
//
// Thread safety: every call may come from any thread. The lock guards the list
// only and is held for one scan or one update; `value` builds a missing value
// with no lock held, so two threads that miss at once both build and the later
// store stands. Values are returned by copy: keep them cheap to copy (share
// large payloads) or store a shared pointer.
#ifndef OVRA_ZONES_REVISION_CACHE_H_
#define OVRA_ZONES_REVISION_CACHE_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph_event.h"
#include "platform/calendar.h"

namespace ovra {

class OvraGraph;

// The key of one graph revision with an owner's extra text.
struct RevisionKey {
  std::size_t events = 0;           // the number of events in the graph's list
  std::optional<GraphEvent> last;   // its last event; absent for an empty list
  std::string extra;                // chosen by the cache's owner

  // The key of the graph's current revision.
  static RevisionKey of(const OvraGraph& graph, std::string extra);

  // Field by field in declaration order, stopping at the first difference:
  // the event count first, so other revisions cost one integer comparison.
  // Extra texts compare under canonical equivalence, as identifiers do.
  friend bool operator==(const RevisionKey& a, const RevisionKey& b);
  std::size_t hash() const;
};

template <class Value>
class RevisionCache {
 public:
  using Key = RevisionKey;

  explicit RevisionCache(std::size_t capacity) : capacity_(capacity) {}
  RevisionCache(const RevisionCache&) = delete;
  RevisionCache& operator=(const RevisionCache&) = delete;

  std::size_t capacity() const { return capacity_; }

  // The value stored under an equal key, else absent. Never reorders.
  std::optional<Value> cached(const Key& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [stored, value] : values_) {
      if (stored == key) return value;
    }
    return std::nullopt;
  }

  // Stores the value as the newest entry, replacing an entry with an equal
  // key, then drops the oldest entries beyond the capacity.
  void store(Key key, Value value) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(values_, [&](const auto& entry) { return entry.first == key; });
    values_.emplace_back(std::move(key), std::move(value));
    if (values_.size() > capacity_) {
      values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(values_.size() - capacity_));
    }
  }

  // The stored value, or `make()` called with no lock held, stored and
  // returned. `make` must not throw.
  template <class Make>
  Value value(const Key& key, Make&& make) {
    if (std::optional<Value> hit = cached(key)) return std::move(*hit);
    Value made = make();
    store(key, made);
    return made;
  }

  // The stored keys, oldest first (for inspection).
  std::vector<Key> keys() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Key> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) keys.push_back(entry.first);
    return keys;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<Key, Value>> values_;
  std::size_t capacity_;
};

// The spans of the graph's timed events, two revisions kept, extra text empty.
// Created on first use and kept for the process.
RevisionCache<std::vector<DateInterval>>& eventSpanCache();

}  // namespace ovra

#endif  // OVRA_ZONES_REVISION_CACHE_H_
