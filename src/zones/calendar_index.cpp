/*
 * Answers interval queries from a calendar feed that is built once over all time. The constructor
 * keeps the sorted items and the greatest length among them, and items() uses both to visit only
 * part of the list. of() and cached() share one cache for the whole process; of() hands it a way
 * to build the index, while cached() does not and may return nothing.
 */
#include "zones/calendar_index.h"

#include <algorithm>

#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zones/calendar_feed.h"

namespace ovra {

namespace {

constexpr std::size_t kCapacity = 4;

const DateInterval& allTime() {
  static const DateInterval interval{distantPast, distantFuture - distantPast};
  return interval;
}

}  // namespace

CalendarIndex::CalendarIndex(const OvraGraph& graph, const GraphID& scope)
    : CalendarIndex(graph, scope, TimeZone::current()) {}

// The list is shared and constant, so copies of an index refer to the same items.
CalendarIndex::CalendarIndex(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone)
    : items_(std::make_shared<const std::vector<CalendarItem>>(calendar(graph, scope, allTime(), zone))) {
  // items() depends on this maximum; if it were too small, long items that began early would be
  // missed.
  for (const CalendarItem& item : *items_) longest_ = std::max(longest_, item.end.value_or(item.start) - item.start);
}

RevisionCache<CalendarIndex>& CalendarIndex::cache() {
  static RevisionCache<CalendarIndex> shared(kCapacity);
  return shared;
}

// The zone is part of the key because bare days become different moments in different zones.
RevisionKey CalendarIndex::key(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone) {
  // A zone identifier holds no line feed, so the text splits back unambiguously.
  return RevisionKey::of(graph, scope.rawValue() + "\n" + zone.identifier());
}

CalendarIndex CalendarIndex::of(const OvraGraph& graph, const GraphID& scope) {
  return of(graph, scope, TimeZone::current());
}

CalendarIndex CalendarIndex::of(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone) {
  return cache().value(key(graph, scope, zone), [&] { return CalendarIndex(graph, scope, zone); });
}

std::optional<CalendarIndex> CalendarIndex::cached(const OvraGraph& graph, const GraphID& scope) {
  return cached(graph, scope, TimeZone::current());
}

std::optional<CalendarIndex> CalendarIndex::cached(const OvraGraph& graph, const GraphID& scope,
                                                   const TimeZone& zone) {
  return cache().cached(key(graph, scope, zone));
}

std::vector<CalendarItem> CalendarIndex::items(const DateInterval& in) const {
  // No item lasts longer than longest_, so one starting before this bound ends before the
  // interval. With a longest item of 3 hours and a query from 10:00, the search begins at 07:00.
  const Date lower = in.start - longest_;
  const Date upper = in.end();
  auto first = std::partition_point(items_->begin(), items_->end(),
                                    [&](const CalendarItem& item) { return item.start < lower; });
  std::vector<CalendarItem> found;
  for (auto it = first; it != items_->end() && it->start <= upper; ++it) {
    // Still needed after the search: an item from 08:00 to 09:00 lies past the bound but ends too
    // early.
    if (it->end.value_or(it->start) >= in.start) found.push_back(*it);
  }
  return found;
}

}  // namespace ovra
