// DayCache: one computed value per day for a scrolling calendar, emptied when
// the revision of the data it was computed from changes and kept to a
// capacity by dropping the least recently used days.
//
// A plain value owned by its caller (no locks). Keys are exact moments; the
// cache does not move them to day starts (-0 and 0 are one key, and so is
// every NaN). A clock counts stores and hits; an entry remembers the clock of
// its last store or hit. Eviction runs only when a store pushes the number of
// entries above the capacity and removes exactly the excess, stalest first;
// the entry just stored always stays.
#ifndef OVRA_ZONES_DAY_CACHE_H_
#define OVRA_ZONES_DAY_CACHE_H_

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/date.h"

namespace ovra {

// A total order of moments for map keys (NaN sorts after everything).
struct ExactMomentOrder {
  static Date canonical(Date d) {
    if (std::isnan(d)) return std::numeric_limits<Date>::quiet_NaN();
    return d == 0 ? 0.0 : d;
  }
  bool operator()(Date a, Date b) const {
    return std::strong_order(canonical(a), canonical(b)) < 0;
  }
};

template <class Value, class Revision = std::string>
class DayCache {
 public:
  using Values = std::map<Date, Value, ExactMomentOrder>;

  // A capacity below 1 becomes 1.
  explicit DayCache(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 1)) {}

  std::int64_t capacity() const { return capacity_; }
  const std::optional<Revision>& revision() const { return revision_; }
  std::int64_t count() const { return static_cast<std::int64_t>(entries_.size()); }

  // Keeps the entries when `revision` equals the stored one; otherwise stores
  // it and removes every entry (releasing their storage). The clock keeps counting.
  void validate(const Revision& revision) {
    if (revision_ == revision) return;
    revision_ = revision;
    Entries().swap(entries_);
  }

  // The stored value of `day` (a hit refreshes its stamp), else absent.
  std::optional<Value> value(Date day) {
    auto it = entries_.find(day);
    if (it == entries_.end()) return std::nullopt;
    it->second.used = tick();
    return it->second.value;
  }

  Values values() const {
    Values out;
    for (const auto& [day, entry] : entries_) out.emplace(day, entry.value);
    return out;
  }

  // The days without an entry, in input order, duplicates kept.
  std::vector<Date> missing(const std::vector<Date>& days) const {
    std::vector<Date> out;
    for (Date d : days) {
      if (!entries_.contains(d)) out.push_back(d);
    }
    return out;
  }

  void store(Date day, Value value) {
    const std::int64_t stamp = tick();
    entries_.insert_or_assign(day, Entry{std::move(value), stamp});
    if (count() > capacity_) evictStalest();
  }

 private:
  struct Entry {
    Value value;
    std::int64_t used;
  };
  using Entries = std::map<Date, Entry, ExactMomentOrder>;

  std::int64_t tick() {
    if (clock_ < std::numeric_limits<std::int64_t>::max()) ++clock_;
    return clock_;
  }

  void evictStalest() {
    std::vector<std::pair<std::int64_t, Date>> byUse;
    byUse.reserve(entries_.size());
    for (const auto& [day, entry] : entries_) byUse.emplace_back(entry.used, day);
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::int64_t excess = count() - capacity_;
    for (std::int64_t i = 0; i < excess; ++i) entries_.erase(byUse[static_cast<std::size_t>(i)].second);
  }

  std::int64_t capacity_;
  std::optional<Revision> revision_;
  Entries entries_;
  std::int64_t clock_ = 0;
};

}  // namespace ovra

#endif  // OVRA_ZONES_DAY_CACHE_H_
