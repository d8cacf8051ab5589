/*
 * Turns the task nodes of a graph into one list of busy stretches and answers window queries from
 * it by binary search. A lookup through the cache makes a key from the revision and both zones,
 * and a miss runs the constructor, which gathers and sorts the entries and then measures the
 * longest. Queries rely on both results: the sort lets them halve and stop early, the longest
 * length tells how far back to begin.
 */
#include "zones/busy_index.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/time_zone.h"
#include "zones/calendar_item.h"
#include "zones/timed_event.h"
#include "zones/zone_fact.h"

namespace ovra {

namespace {

constexpr std::size_t kCapacity = 3;
constexpr double kDefaultLength = 3600;

// The end read by the time-value rule when later than start, else an hour on.
Date endAfter(Date start, const JSONValue* end, const TimeZone& zone) {
  // An end equal to the start also gives way to the hour, so no entry is empty: start 1000 with
  // end 1000 gives 4600.
  std::optional<Date> read = TaskDate::date(end, zone);
  return read && *read > start ? *read : start + kDefaultLength;
}

void addEvent(const Node& node, const TimeZone& zone, std::vector<BusyIndex::Entry>& out) {
  if (std::optional<DateInterval> span = timedEventSpan(node, zone)) out.push_back({span->start, span->end(), node.id});
}

void addPlan(const Node& node, const Calendar& calendar, const TimeZone& zone, std::vector<BusyIndex::Entry>& out) {
  if (node.string("stage") == "done") return;
  const std::optional<Date> start = TaskDate::date(node.values.get(Markup::System::planStart), zone);
  if (!start) return;
  const Date end = endAfter(*start, node.values.get(Markup::System::planEnd), zone);
  // The end is exclusive, hence the second taken off: a plan from 23:00 to midnight is judged at
  // 23:59:59 and stays. One running to 01:00 is dropped whole, not cut at midnight.
  if (calendar.startOfDay(*start) != calendar.startOfDay(end - 1)) return;
  out.push_back({*start, end, node.id});
}

// Unlike a plan, a pinned stretch may cross midnight, and one task can add several entries.
void addPinnedFacts(const Node& node, const TimeZone& zone, std::vector<BusyIndex::Entry>& out) {
  for (const JSONObject::Entry& value : node.values) {
    if (!value.key.starts_with(Markup::System::zoneFactPrefix)) continue;
    std::optional<ZoneFact> fact = ZoneFact::fromJSON(value.value, zone);
    if (!fact || fact->state != ZoneFact::State::pinned) continue;
    if (std::optional<DateInterval> stretch = fact->pinned()) out.push_back({stretch->start, stretch->end(), node.id});
  }
}

std::vector<BusyIndex::Entry> collect(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone) {
  std::vector<BusyIndex::Entry> entries;
  for (const Node& node : graph.nodes(Role::task)) {
    if (graph.has(node, Role::event)) {
      addEvent(node, zone, entries);
      continue;
    }
    addPlan(node, calendar, zone, entries);
    addPinnedFacts(node, zone, entries);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BusyIndex::Entry& a, const BusyIndex::Entry& b) { return a.start < b.start; });
  return entries;
}

}  // namespace

BusyIndex::BusyIndex(const OvraGraph& graph, const Calendar& calendar)
    : BusyIndex(graph, calendar, TimeZone::current()) {}

BusyIndex::BusyIndex(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone)
    : entries_(std::make_shared<const std::vector<Entry>>(collect(graph, calendar, zone))) {
  for (const Entry& entry : *entries_) longest_ = std::max(longest_, entry.end - entry.start);
}

RevisionCache<BusyIndex>& BusyIndex::cache() {
  static RevisionCache<BusyIndex> shared(kCapacity);
  return shared;
}

// Both zones shape the entries, so a key lacking either could return an index built for another
// zone.
RevisionKey BusyIndex::key(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone) {
  // The calendar system, "/", the calendar's zone; then the reading zone after
  // a line feed, which no zone identifier holds.
  return RevisionKey::of(graph, "gregorian/" + calendar.timeZone().identifier() + "\n" + zone.identifier());
}

BusyIndex BusyIndex::of(const OvraGraph& graph, const Calendar& calendar) {
  return of(graph, calendar, TimeZone::current());
}

BusyIndex BusyIndex::of(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone) {
  return cache().value(key(graph, calendar, zone), [&] { return BusyIndex(graph, calendar, zone); });
}

std::optional<BusyIndex> BusyIndex::cached(const OvraGraph& graph, const Calendar& calendar) {
  return cached(graph, calendar, TimeZone::current());
}

std::optional<BusyIndex> BusyIndex::cached(const OvraGraph& graph, const Calendar& calendar, const TimeZone& zone) {
  return cache().cached(key(graph, calendar, zone));
}

std::vector<DateInterval> BusyIndex::intervals(const DateInterval& window,
                                               const std::optional<GraphID>& excluding) const {
  // With a longest entry of 7200 and a window from 10000, the search begins at 2800: whatever
  // starts earlier has ended before 10000.
  const Date lower = window.start - longest_;
  const Date upper = window.end();
  auto first =
      std::partition_point(entries_->begin(), entries_->end(), [&](const Entry& entry) { return entry.start < lower; });
  // Entries are not merged, so two tasks at the same hour give two overlapping intervals.
  std::vector<DateInterval> found;
  for (auto it = first; it != entries_->end() && it->start < upper; ++it) {
    // The widened start also lets in short entries that are already over, such as 5000 to 8600 for
    // that window.
    if (!(it->end > window.start)) continue;
    if (excluding && *excluding == it->task) continue;
    found.push_back({it->start, it->end - it->start});
  }
  return found;
}

}  // namespace ovra
