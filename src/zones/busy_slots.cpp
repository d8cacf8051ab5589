#include "zones/busy_slots.h"

#include <algorithm>
#include <iterator>

namespace ovra {

BusySlots::BusySlots(const std::vector<DateInterval>& busy) {
  for (const DateInterval& interval : busy) add(interval);
}

void BusySlots::add(const DateInterval& interval) {
  if (!(interval.duration > 0)) return;
  Date start = interval.start;
  Date end = interval.end();
  // The intervals that overlap or touch the new one lie just before the
  // first that starts after its end: the list is sorted and disjoint.
  auto next = byStart_.upper_bound(end);
  while (next != byStart_.begin()) {
    auto before = std::prev(next);
    if (before->second < start) break;
    start = std::min(start, before->first);
    end = std::max(end, before->second);
    next = byStart_.erase(before);
  }
  byStart_.emplace(start, end);
}

std::optional<DateInterval> BusySlots::earliest(double duration, const DateInterval& window,
                                                std::optional<Date> notBefore) const {
  if (!(duration > 0)) return std::nullopt;
  DateInterval searched = window;
  if (notBefore) {
    if (!(*notBefore < window.end())) return std::nullopt;
    const Date from = std::max(window.start, *notBefore);
    searched = DateInterval{from, window.end() - from};
  }
  Date cursor = searched.start;
  const Date searchedEnd = searched.end();
  if (!(cursor < searchedEnd)) return std::nullopt;  // no room at all (NaN included)
  // The first busy interval that ends after the search's start.
  auto busy = byStart_.upper_bound(cursor);
  if (busy != byStart_.begin() && std::prev(busy)->second > cursor) --busy;
  for (; busy != byStart_.end() && busy->first < searchedEnd; ++busy) {
    if (busy->first > cursor && busy->first - cursor >= duration) return DateInterval{cursor, duration};
    cursor = std::max(cursor, busy->second);
  }
  if (cursor < searchedEnd && searchedEnd - cursor >= duration) return DateInterval{cursor, duration};
  return std::nullopt;
}

}  // namespace ovra
