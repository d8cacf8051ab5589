/*
 * Turns one binding's occurrences and facts into instances in two stages. The place functions walk
 * the occurrences, look up each one's fact by key and record pointers and a status in Placements;
 * instance() then copies these into values. Because places only point at their data, whatever they
 * refer to must sit in the shared days, in the Placements itself or in the builder's facts until
 * the values are made. placements() picks the repeat mode and filters by interval, while once()
 * and weekly() return their walks unfiltered.
 */
#include "zones/instance_builder.h"

#include <algorithm>
#include <utility>

#include "json/hashing.h"
#include "zones/day_key.h"

namespace ovra {

namespace {

using State = ZoneFact::State;
using Status = ZoneInstance::Status;

bool overlaps(const DateInterval& a, const DateInterval& b) {
  return a.end() > b.start && a.start < b.end();
}

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

}  // namespace

// The later of the two ends: an occurrence ending at 17:00 with a pin ending at 18:30 gives 18:30,
// and a pin ending earlier does not shorten it. place() applies the same rule when it derives the
// status.
Date ZoneInstance::deadline() const {
  return pinned ? std::max(occurrence.end(), pinned->end()) : occurrence.end();
}

std::size_t ZoneInstance::hash() const {
  std::size_t seed = task.hash();
  hashing::combine(seed, zone.hash());
  hashing::combine(seed, hashing::ofText(key));
  hashing::combine(seed, home.hash());
  hashing::combine(seed, occurrence.hash());
  hashing::combine(seed, hashing::ofDouble(duration));
  hashing::combine(seed, static_cast<std::size_t>(status.kind));
  hashing::combine(seed, hashing::ofOptionalDate(status.doneAt));
  hashing::combine(seed, status.isExplicit ? 1 : 0);
  hashing::combine(seed, pinned ? hashing::ofDouble(pinned->start) ^ hashing::ofDouble(pinned->duration) : 0);
  hashing::combine(seed, hashing::ofOptionalText(movedTo));
  return seed;
}

// The returned pointer stays valid while more is held, because a deque does not relocate its
// elements when it grows at the end. A vector would leave earlier places dangling.
const ZoneOccurrence* InstanceBuilder::Placements::hold(ZoneOccurrence occurrence) {
  return &occurrences_.emplace_back(std::move(occurrence));
}

const ZoneFact* InstanceBuilder::Placements::hold(ZoneFact fact) { return &facts_.emplace_back(std::move(fact)); }

const ZoneFact* InstanceBuilder::fact(const std::string& key) const {
  auto found = facts.find(key);
  return found == facts.end() ? nullptr : &found->second;
}

// Strict: an occurrence ending exactly at `since` does not count. Without a `since`, all do.
bool InstanceBuilder::endsAfterSince(const ZoneOccurrence& occurrence) const {
  return !binding.since || occurrence.end() > *binding.since;
}

// Starts from an open instance at home, then lets the fact change first the occurrence and after
// that the status. The order matters, since the deadline is read from the occurrence chosen in the
// first step.
InstanceBuilder::Placement InstanceBuilder::place(const ZoneOccurrence* home, const ZoneFact* fact,
                                                  Placements& out) const {
  Placement placed{home, home, fact, Status::open()};
  // A done fact that carries a day is relocated too; only a skipped one stays at home regardless
  // of its day.
  if (fact != nullptr && fact->day && fact->state != State::skipped && book.zone(binding.zone)) {
    if (std::optional<Date> day = DayKey::date(*fact->day, calendar)) {
      if (auto there = book.occurrence(binding.zone, calendar.startOfDay(*day), calendar)) {
        placed.occurrence = out.hold(std::move(*there));
      }
    }
  }
  // These cases record no outcome, so the clock decides. At now == deadline the instance already
  // counts as missed, marked false; a skip that comes from a fact is marked true further down.
  if (fact == nullptr || fact->state == State::moved || fact->state == State::pinned) {
    Date deadline = placed.occurrence->end();
    if (fact != nullptr && fact->state == State::pinned) {
      if (std::optional<DateInterval> stretch = fact->pinned()) deadline = std::max(deadline, stretch->end());
    }
    placed.status = now >= deadline ? Status::skipped(false) : Status::open();
  } else if (fact->state == State::done) {
    placed.status = Status::done(fact->at);
  } else {
    placed.status = Status::skipped(true);
  }
  return placed;
}

ZoneInstance InstanceBuilder::instance(const Placement& place) const {
  // The key comes from home even when the instance takes place elsewhere, so its fact can still be
  // found. movedTo is filled only for the moved state, although other facts with a day can shift
  // the occurrence as well.
  const ZoneFact* fact = place.fact;
  return ZoneInstance{task,
                      binding.zone,
                      place.home->key,
                      *place.home,
                      *place.occurrence,
                      binding.duration,
                      place.status,
                      fact != nullptr ? fact->pinned() : std::nullopt,
                      fact != nullptr && fact->state == State::moved ? fact->day : std::nullopt};
}

ZoneInstance InstanceBuilder::instance(const ZoneOccurrence& home, const std::optional<ZoneFact>& fact) const {
  // Lives just long enough for instance() to copy out of the place. It needs no shared days,
  // because `home` belongs to the caller.
  Placements held(nullptr);
  return instance(place(&home, fact ? held.hold(*fact) : nullptr, held));
}

std::vector<ZoneInstance> InstanceBuilder::made(const Placements& placements) const {
  std::vector<ZoneInstance> out;
  out.reserve(placements.list().size());
  for (const Placement& placed : placements.list()) out.push_back(instance(placed));
  return out;
}

InstanceBuilder::Placements InstanceBuilder::placements(const DateInterval& interval) const {
  Placements out(days);
  switch (binding.repeatMode) {
    case ZoneRepeat::once: placeOnce(interval.end(), out); break;
    case ZoneRepeat::each: placeEach(interval, out); break;
    case ZoneRepeat::weekly: placeWeekly(interval, out); break;
  }
  // Needed because the walks can reach beyond the interval: once starts at `since` and runs at
  // least to now, and weekly takes whole weeks. The home is tested too, so an instance moved out
  // of the interval is still listed where it came from.
  std::erase_if(out.list(), [&](const Placement& p) {
    return !overlaps(p.occurrence->interval, interval) && !overlaps(p.home->interval, interval);
  });
  return out;
}

std::vector<ZoneInstance> InstanceBuilder::instances(const DateInterval& interval) const {
  return made(placements(interval));
}

std::vector<ZoneInstance> InstanceBuilder::once(Date until) const {
  Placements out(days);
  placeOnce(until, out);
  return made(out);
}

std::vector<ZoneInstance> InstanceBuilder::weekly(const DateInterval& interval) const {
  Placements out(days);
  placeWeekly(interval, out);
  return made(out);
}

ZoneOccurrenceSequence InstanceBuilder::walk(const DateInterval& interval) const {
  if (days) return ZoneOccurrenceSequence(days, interval);
  return book.lazyOccurrences(interval, calendar, window());
}

// Call it before the next advance(), since lastIsKept() speaks of the occurrence given last.
const ZoneOccurrence* InstanceBuilder::stable(const ZoneOccurrence& home, const ZoneOccurrenceSequence& walk,
                                              Placements& out) const {
  return walk.lastIsKept() ? &home : out.hold(home);
}

std::optional<DateInterval> InstanceBuilder::weekOf(Date day) const {
  return days ? days->weekOf(day) : calendar.weekInterval(day);
}

std::optional<DateInterval> InstanceBuilder::weekAfter(Date start) const {
  if (days) return days->weekAfter(start);
  // Steps by calendar days, not by 604800 seconds. In a week that gains an hour, that many seconds
  // after Monday 00:00 is Sunday 23:00, still in the same week.
  const std::optional<Date> later = calendar.addingDays(7, start);
  return later ? calendar.weekInterval(*later) : std::nullopt;
}

void InstanceBuilder::placeEach(const DateInterval& interval, Placements& out) const {
  // An occurrence that ends by `since` gets no instance, so the walk may
  // begin there: it keeps the same occurrences.
  const Date from = binding.since ? std::max(interval.start, *binding.since) : interval.start;
  ZoneOccurrenceSequence occurrences = walk(between(from, interval.end()));
  while (const ZoneOccurrence* occurrence = occurrences.advance()) {
    if (!endsAfterSince(*occurrence)) continue;
    out.list().push_back(place(stable(*occurrence, occurrences, out), fact(occurrence->key), out));
  }
}

void InstanceBuilder::placeOnce(Date until, Placements& out) const {
  const Date start = binding.since.value_or(now);
  // With since 100, now 500 and until 300 the walk covers 100 to 500, so a request that ends in
  // the past still gets as far as the present.
  const Date end = std::max({start, now, until});
  ZoneOccurrenceSequence occurrences = walk(between(start, end));
  // Occurrences rejected by endsAfterSince() count towards the limit as well, which bounds the
  // work and not just the list.
  for (std::size_t taken = 0; taken < onceWalkLimit; ++taken) {
    const ZoneOccurrence* occurrence = occurrences.advance();
    if (occurrence == nullptr) break;
    if (!endsAfterSince(*occurrence)) continue;
    out.list().push_back(place(stable(*occurrence, occurrences, out), fact(occurrence->key), out));
    // Missed and skipped both have the kind skipped, so the task passes on to the next occurrence.
    // Monday missed, Tuesday skipped and Wednesday open lists three and stops.
    if (out.list().back().status.kind != Status::Kind::skipped) break;
  }
}

void InstanceBuilder::placeWeek(const DateInterval& week, Placements& out) const {
  std::vector<const ZoneOccurrence*> upcoming;
  std::vector<const ZoneOccurrence*> past;
  std::int64_t used = 0;
  ZoneOccurrenceSequence occurrences = walk(week);
  while (const ZoneOccurrence* occurrence = occurrences.advance()) {
    const std::optional<DateInterval> itsWeek = weekOf(occurrence->day);
    // The walk also yields an occurrence that runs in from the week before, such as Sunday 22:00
    // to Monday 02:00. Dropping it here keeps it from being listed in both weeks.
    if (!itsWeek || itsWeek->start != week.start || !endsAfterSince(*occurrence)) continue;
    const ZoneOccurrence* home = stable(*occurrence, occurrences, out);
    // A fact in whatever state uses up one of the week's places, a skip included, and is listed
    // even when the count is already reached.
    if (const ZoneFact* stored = fact(home->key)) {
      out.list().push_back(place(home, stored, out));
      ++used;
    } else {
      (home->end() > now ? upcoming : past).push_back(home);
    }
  }
  // Clamped before the cast: 4 facts against 3 times per week give -1, which would become a huge
  // unsigned count.
  const auto remaining = static_cast<std::size_t>(std::max<std::int64_t>(binding.timesPerWeek - used, 0));
  const std::size_t fromUpcoming = std::min(remaining, upcoming.size());
  for (std::size_t i = 0; i < fromUpcoming; ++i) out.list().push_back(place(upcoming[i], nullptr, out));
  const std::size_t fromPast = std::min(remaining - fromUpcoming, past.size());
  // Takes the tail of the past list. With 3 times per week, 1 fact, 1 upcoming and 4 past,
  // remaining is 2, one comes from each list, and i starts at 3, the latest past occurrence.
  for (std::size_t i = past.size() - fromPast; i < past.size(); ++i) {
    out.list().push_back(place(past[i], nullptr, out));
  }
}

void InstanceBuilder::placeWeekly(const DateInterval& interval, Placements& out) const {
  std::optional<DateInterval> week = weekOf(interval.start);
  for (int walked = 0; week && walked < weeklyWalkLimit && week->start < interval.end(); ++walked) {
    placeWeek(*week, out);
    std::optional<DateInterval> following = weekAfter(week->start);
    // A week that does not start later would be walked again and its instances listed twice, so it
    // ends the loop.
    if (following && !(following->start > week->start)) following.reset();
    week = following;
  }
  // placeWeek() appends facts, upcoming and past in that order, so time order is restored here. It
  // goes by home, so a moved instance keeps its original position.
  std::stable_sort(out.list().begin(), out.list().end(), [](const Placement& a, const Placement& b) {
    return a.home->start() < b.home->start();
  });
}

}  // namespace ovra
