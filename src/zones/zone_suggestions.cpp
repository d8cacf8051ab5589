/*
 * Answers how much of a window is free and where open instances could go. Both read busy time
 * through busyIntervals(), and nothing is kept between calls. zoneSuggestions() gathers the open
 * instances, fetches busy time once for a span covering all of them, then sorts and places them in
 * a single pass, each placement narrowing what the next can use.
 */
#include "zones/zone_suggestions.h"

#include <algorithm>

#include "json/hashing.h"
#include "model/ovra_graph.h"
#include "zones/busy_index.h"
#include "zones/busy_slots.h"
#include "zones/zone_instances.h"
#include "zones/zone_slots.h"

namespace ovra {

namespace {

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

// The interval widened to every instance's occurrence.
DateInterval coveringSpan(const DateInterval& in, const std::vector<ZoneInstance>& instances) {
  // For a Wednesday query, a window running to Thursday 06:00 stretches the span to that hour, so
  // an event at Thursday 01:00 still blocks its slot.
  Date start = in.start;
  Date end = in.end();
  for (const ZoneInstance& i : instances) {
    start = std::min(start, i.occurrence.start());
    end = std::max(end, i.occurrence.end());
  }
  return between(start, end);
}

bool placedBefore(const ZoneInstance& a, const ZoneInstance& b) {
  if (a.occurrence.start() != b.occurrence.start()) return a.occurrence.start() < b.occurrence.start();
  if (a.duration != b.duration) return a.duration > b.duration;
  return a.id() < b.id();
}

}  // namespace

std::size_t ZoneSuggestion::hash() const {
  std::size_t seed = instance.hash();
  // The shift keeps an equal start and duration from cancelling out in the xor.
  hashing::combine(seed, slot ? hashing::ofDouble(slot->start) ^ (hashing::ofDouble(slot->duration) << 1) : 0);
  return seed;
}

std::vector<DateInterval> busyIntervals(const OvraGraph& graph, const DateInterval& in,
                                        const std::optional<GraphID>& excluding, const Calendar& calendar) {
  return BusyIndex::of(graph, calendar).intervals(in, excluding);
}

double freeTime(const OvraGraph& graph, const ZoneOccurrence& occurrence, const std::optional<Date>& now,
                const Calendar& calendar) {
  DateInterval window = occurrence.interval;
  if (now) {
    if (!(*now < window.end())) return 0;
    // In a window from 9 to 12 with `now` at 10, only 10 to 12 counts.
    window = between(std::max(window.start, *now), window.end());
  }
  return ZoneSlots::free(window, busyIntervals(graph, window, std::nullopt, calendar));
}

std::vector<ZoneSuggestion> zoneSuggestions(const OvraGraph& graph, const DateInterval& in, Date now,
                                            const std::optional<ScheduleBook>& book, const Calendar& calendar) {
  std::vector<ZoneInstance> open = zoneInstances(graph, in, now, book, calendar);
  // Dropped before the span is built, so closed instances do not widen it.
  std::erase_if(open, [](const ZoneInstance& i) { return !i.isOpen(); });
  if (open.empty()) return {};
  // Busy time stays merged as slots are placed, so each placement costs the
  // busy intervals it passes, not the whole list.
  BusySlots busy(busyIntervals(graph, coveringSpan(in, open), std::nullopt, calendar));
  std::stable_sort(open.begin(), open.end(), placedBefore);
  std::vector<ZoneSuggestion> suggestions;
  suggestions.reserve(open.size());
  for (ZoneInstance& instance : open) {
    std::optional<DateInterval> slot = instance.pinned;
    if (!slot) {
      // With 9 to 12 open and 10 to 11 busy, 90 minutes fits nowhere and takes nothing; 60 then
      // gets 9 to 10, and 30 gets 11 to 11:30.
      slot = busy.earliest(instance.duration, instance.occurrence.interval, now);
      if (slot) busy.add(*slot);
    }
    suggestions.push_back(ZoneSuggestion{std::move(instance), slot});
  }
  return suggestions;
}

}  // namespace ovra
