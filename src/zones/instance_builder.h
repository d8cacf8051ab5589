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

#include <deque>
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

  // Where each instance of a walk goes, before its value is made: the home
  // occurrence, the occurrence it takes place in, its fact and its status.
  // Occurrences are read where the walk found them (in `days`, kept alive
  // here) or held here, as are moved-to occurrences; a fact points into the
  // builder's facts, so places are made into instances by the builder that
  // made them, while it lives. Move-only: the places point into what it holds
  // (a move keeps those addresses, a copy would not).
  class Placements {
   public:
    struct Placement {
      const ZoneOccurrence* home = nullptr;
      const ZoneOccurrence* occurrence = nullptr;  // home, or where a fact put it
      const ZoneFact* fact = nullptr;
      ZoneInstance::Status status;
    };

    explicit Placements(std::shared_ptr<ZoneDays> days) : days_(std::move(days)) {}
    Placements(Placements&&) = default;
    Placements& operator=(Placements&&) = default;
    Placements(const Placements&) = delete;
    Placements& operator=(const Placements&) = delete;

    std::vector<Placement>& list() { return list_; }
    const std::vector<Placement>& list() const { return list_; }
    // A stable copy of an occurrence or fact the walk does not keep.
    const ZoneOccurrence* hold(ZoneOccurrence occurrence);
    const ZoneFact* hold(ZoneFact fact);

   private:
    std::shared_ptr<ZoneDays> days_;  // keeps the occurrences read in it
    std::deque<ZoneOccurrence> occurrences_;
    std::deque<ZoneFact> facts_;
    std::vector<Placement> list_;
  };

  GraphID task;
  ZoneBinding binding;
  ZoneFacts facts;  // by day key
  ScheduleBook book;
  Date now;
  Calendar calendar;
  std::shared_ptr<ZoneDays> days = nullptr;  // the window's shared days, when given

  // The task's instances that touch the interval, in the mode's order.
  std::vector<ZoneInstance> instances(const DateInterval& interval) const;
  // The same instances as places, in the same order, for a caller that makes
  // the values itself (instance(place)), in another order or together with
  // other tasks'.
  Placements placements(const DateInterval& interval) const;
  // The instance at a place.
  ZoneInstance instance(const Placements::Placement& place) const;
  // One instance at the home occurrence with its fact (if any).
  ZoneInstance instance(const ZoneOccurrence& home, const std::optional<ZoneFact>& fact) const;
  // The instances of a once binding, walked up to `until` (and at least to now).
  std::vector<ZoneInstance> once(Date until) const;
  // The instances of a weekly binding in the weeks the interval touches.
  std::vector<ZoneInstance> weekly(const DateInterval& interval) const;

 private:
  using Placement = Placements::Placement;

  // The place of an instance at `home` (a stable occurrence) with the fact
  // under its key, if any.
  Placement place(const ZoneOccurrence* home, const ZoneFact* fact, Placements& out) const;
  // `home`, just given by `walk`, as an occurrence that lasts: in place when
  // the walk keeps it in `days`, else held.
  const ZoneOccurrence* stable(const ZoneOccurrence& home, const ZoneOccurrenceSequence& walk,
                               Placements& out) const;
  void placeOnce(Date until, Placements& out) const;
  void placeEach(const DateInterval& interval, Placements& out) const;
  void placeWeekly(const DateInterval& interval, Placements& out) const;
  void placeWeek(const DateInterval& week, Placements& out) const;
  std::vector<ZoneInstance> made(const Placements& placements) const;
  const ZoneFact* fact(const std::string& key) const;
  bool endsAfterSince(const ZoneOccurrence& occurrence) const;
  ScheduleBook::ZoneSet window() const { return {binding.zone}; }
  // The window's occurrences over `interval`, through `days` when given.
  ZoneOccurrenceSequence walk(const DateInterval& interval) const;
  // The calendar week of `day`, through `days` when given.
  std::optional<DateInterval> weekOf(Date day) const;
  // The week after the one starting at `start`, through `days` when given.
  std::optional<DateInterval> weekAfter(Date start) const;
};

}  // namespace ovra

#endif  // OVRA_ZONES_INSTANCE_BUILDER_H_
