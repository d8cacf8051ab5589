// InstanceBuilder: everything one bound task's instances need, and the rules
// of the three repeat modes that turn its binding, its window's occurrences
// and its facts into ZoneInstance values. Public so that callers holding a
// binding and facts already (the demo generator) can build instances
// directly; zoneInstances() is the usual way in.
//
//  - once: from the binding's start (else now) the occurrences are walked
//    lazily, at most 1000; missed and skipped ones are listed and the walk
//    stops at the first open or done instance. The walk reaches at least now.
//  - each: one instance per occurrence in the interval ending after `since`
//    (the walk begins at the later of the two, so an interval that opens long
//    before the binding walks no days it cannot use).
//  - weekly: per calendar week (at most 600), the occurrences with facts
//    first, then the earliest upcoming ones up to timesPerWeek, then, when
//    those run short, the latest past ones as missed. An occurrence belongs
//    to the week of its day, even when it runs into the next week.
// A fact that moves or pins an instance to a day puts it on the window's
// occurrence of that day when there is one; otherwise it stays at home.
// Listed are the instances whose occurrence or home overlaps the interval
// (touching does not count). Every walk is capped as ScheduleBook's are
// (ZoneOccurrenceSequence::dayLimit days), so an interval with an infinite
// or absurdly far end gives the instances of its first hundred years.
//
// `days`, when given, must hold this builder's book and calendar and the
// binding's window alone: the walks then read their days, the steps from day
// to day and the weeks through it, so that the builders of one computation
// expand each day of a window once and ask the calendar each step once. Pure
// apart from that memo; never fails.
#ifndef OVRA_ZONES_INSTANCE_BUILDER_H_
#define OVRA_ZONES_INSTANCE_BUILDER_H_

#include <memory>
#include <optional>
#include <vector>

#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/schedule_book.h"
#include "zones/zone_binding.h"
#include "zones/zone_days.h"
#include "zones/zone_fact.h"
#include "zones/zone_facts.h"
#include "zones/zone_instance.h"
#include "zones/zone_occurrence.h"
#include "zones/zone_occurrence_sequence.h"

namespace ovra {

struct InstanceBuilder {
  static constexpr std::size_t onceWalkLimit = 1000;
  static constexpr int weeklyWalkLimit = 600;

  GraphID task;
  ZoneBinding binding;
  ZoneFacts facts;  // by day key
  ScheduleBook book;
  Date now;
  Calendar calendar;
  std::shared_ptr<ZoneDays> days = nullptr;  // the window's shared days, when given

  // The task's instances that touch the interval, in the mode's order.
  std::vector<ZoneInstance> instances(const DateInterval& interval) const;
  // One instance at the home occurrence with its fact (if any).
  ZoneInstance instance(const ZoneOccurrence& home, const std::optional<ZoneFact>& fact) const;
  // The instances of a once binding, walked up to `until` (and at least to now).
  std::vector<ZoneInstance> once(Date until) const;
  // The instances of a weekly binding in the weeks the interval touches.
  std::vector<ZoneInstance> weekly(const DateInterval& interval) const;

 private:
  std::vector<ZoneInstance> each(const DateInterval& interval) const;
  std::optional<ZoneFact> fact(const std::string& key) const;
  bool endsAfterSince(const ZoneOccurrence& occurrence) const;
  ScheduleBook::ZoneSet window() const { return {binding.zone}; }
  // The window's occurrences over `interval`, through `days` when given.
  ZoneOccurrenceSequence walk(const DateInterval& interval) const;
  // The calendar week of `day`, through `days` when given.
  std::optional<DateInterval> weekOf(Date day) const;
  // The week after the one starting at `start`, through `days` when given.
  std::optional<DateInterval> weekAfter(Date start) const;
  void fillWeek(const DateInterval& week, std::vector<ZoneInstance>& out) const;
};

}  // namespace ovra

#endif  // OVRA_ZONES_INSTANCE_BUILDER_H_
