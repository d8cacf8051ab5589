// CalendarIndex: the whole calendar feed of one scope over all time, kept per
// graph revision, answering which items fall in an interval.
//
// Built once from calendar(graph, scope, distantPast...distantFuture), in the
// feed's order (start, then title), with the longest span of any item (end −
// start; an item without an end spans 0). A query halves its way to the
// first item starting at or after the window's start minus that longest span,
// then walks while items start at or before the window's end and returns every
// item whose end (or start) is at or after the window's start: touching items
// count, and items come back whole, in index order, never cut or re-sorted.
//
// A value, immutable once built; copies share the items and are O(1).
// CalendarIndex::of keeps indexes in a process-wide RevisionCache of four,
// keyed by the revision, the scope and the zone bare days were read in (a zone
// change never serves an index read in the old zone); the feed is built with
// no lock held. Nothing here throws.
#ifndef OVRA_ZONES_CALENDAR_INDEX_H_
#define OVRA_ZONES_CALENDAR_INDEX_H_

#include <memory>
#include <optional>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "zones/calendar_item.h"
#include "zones/revision_cache.h"

namespace ovra {

class OvraGraph;
class TimeZone;

class CalendarIndex {
 public:
  // Builds the index of the scope; the cache is not touched. Bare days read
  // in `zone`, else in the process's current zone.
  CalendarIndex(const OvraGraph& graph, const GraphID& scope);
  CalendarIndex(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone);

  // The process-wide cache (capacity 4), created on first use.
  static RevisionCache<CalendarIndex>& cache();
  // The cache key of the graph's revision for the scope and reading zone.
  static RevisionKey key(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone);
  // From the cache, else built, stored and returned.
  static CalendarIndex of(const OvraGraph& graph, const GraphID& scope);
  static CalendarIndex of(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone);
  // From the cache only.
  static std::optional<CalendarIndex> cached(const OvraGraph& graph, const GraphID& scope);
  static std::optional<CalendarIndex> cached(const OvraGraph& graph, const GraphID& scope, const TimeZone& zone);

  // Every item of the feed, in its order.
  const std::vector<CalendarItem>& items() const { return *items_; }
  // The longest span of any item in seconds; 0 without items.
  double longest() const { return longest_; }

  // The items that overlap or touch the window, in index order.
  std::vector<CalendarItem> items(const DateInterval& in) const;

 private:
  std::shared_ptr<const std::vector<CalendarItem>> items_;
  double longest_ = 0;
};

}  // namespace ovra

#endif  // OVRA_ZONES_CALENDAR_INDEX_H_
