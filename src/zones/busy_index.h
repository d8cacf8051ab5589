// BusyIndex: the stretches of time already taken in a workspace, kept per
// graph revision and calendar, answering which of them overlap a window.
//
// Collected from the live nodes with the role "task" (events among them):
//  - an event (its type has the role "event") whose "startAt" contains "T"
//    and reads as a moment is busy until its "endAt" (a moment or a bare day)
//    when that is later, else for one hour; a whole-day event is never busy;
//    its stage and window facts are not read;
//  - any other task, unless its stage is "done", is busy for its plan
//    ("_planStart", "_planEnd"; one hour without a later end) when the
//    calendar puts the start and one second before the end on one day;
//  - and every pinned window fact of such a task with a start and a later
//    end ("_zone@<day>", state "pinned"; a done fact that kept a pin's
//    stretch is not busy), whatever the task's stage.
// Entries are ordered by start, equal starts in the order of collection
// (nodes in role order; per node the plan first, then its facts in value
// order). A query halves its way to the first entry starting at or after the
// window's start minus the longest entry, then walks while entries start
// before the window's end and returns those that end after the window's start:
// strict overlap only, touching entries are left out, and each comes back
// whole, not cut to the window.
//
// A value, immutable once built; copies share the entries and are O(1).
// BusyIndex::of keeps indexes in a process-wide RevisionCache of three, keyed
// by the revision, the calendar's zone and the zone bare days were read in;
// the index is built with no lock held. Nothing here throws.
#ifndef OVRA_ZONES_BUSY_INDEX_H_
#define OVRA_ZONES_BUSY_INDEX_H_

#include <memory>
#include <optional>
#include <vector>

#include "graph/date.h"
#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "zones/revision_cache.h"

namespace ovra {

class OvraGraph;
class TimeZone;

class BusyIndex {
 public:
  struct Entry {
    Date start = 0;
    Date end = 0;  // later than start
    GraphID task;  // the event or task node whose time this is
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Builds the index; the cache is not touched. Bare days read in `zone`,
  // else in the process's current zone; the same-day rule of plans is judged
  // in the calendar.
  BusyIndex(const OvraGraph& graph, const Calendar& calendar);
  BusyIndex(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone);

  // The process-wide cache (capacity 3), created on first use.
  static RevisionCache<BusyIndex>& cache();
  // The cache key of the graph's revision for the calendar and reading zone.
  static RevisionKey key(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone);
  // From the cache, else built, stored and returned.
  static BusyIndex of(const OvraGraph& graph, const Calendar& calendar);
  static BusyIndex of(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone);
  // From the cache only.
  static std::optional<BusyIndex> cached(const OvraGraph& graph, const Calendar& calendar);
  static std::optional<BusyIndex> cached(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone);

  const std::vector<Entry>& entries() const { return *entries_; }
  // The longest entry in seconds; 0 without entries.
  double longest() const { return longest_; }

  // The busy stretches that overlap the window strictly, by start, leaving
  // out those of `excluding` when given.
  std::vector<DateInterval> intervals(const DateInterval& window,
                                      const std::optional<GraphID>& excluding = std::nullopt) const;

 private:
  std::shared_ptr<const std::vector<Entry>> entries_;
  double longest_ = 0;
};

}  // namespace ovra

#endif  // OVRA_ZONES_BUSY_INDEX_H_
