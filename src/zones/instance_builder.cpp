#include "zones/instance_builder.h"

#include <algorithm>
#include <utility>

#include "graph/hashing.h"
#include "zones/day_key.h"

namespace ovra {

namespace {

using State = ZoneFact::State;
using Status = ZoneInstance::Status;

bool overlaps(const DateInterval& a, const DateInterval& b) {
  return a.end() > b.start && a.start < b.end();
}

DateInterval between(Date start, Date end) { return DateInterval{start, end - start}; }

// Stably by the home occurrence's start: positions are sorted, ties by
// position, and each instance moves once.
void sortByHomeStart(std::vector<ZoneInstance>& instances) {
  const auto byHome = [](const ZoneInstance& a, const ZoneInstance& b) { return a.home.start() < b.home.start(); };
  if (std::is_sorted(instances.begin(), instances.end(), byHome)) return;
  std::vector<std::pair<Date, std::size_t>> order;
  order.reserve(instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) order.emplace_back(instances[i].home.start(), i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  std::vector<ZoneInstance> sorted;
  sorted.reserve(instances.size());
  for (const auto& [start, index] : order) sorted.push_back(std::move(instances[index]));
  instances = std::move(sorted);
}

}  // namespace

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

std::optional<ZoneFact> InstanceBuilder::fact(const std::string& key) const {
  auto found = facts.find(key);
  if (found == facts.end()) return std::nullopt;
  return found->second;
}

bool InstanceBuilder::endsAfterSince(const ZoneOccurrence& occurrence) const {
  return !binding.since || occurrence.end() > *binding.since;
}

ZoneInstance InstanceBuilder::instance(const ZoneOccurrence& home, const std::optional<ZoneFact>& fact) const {
  ZoneOccurrence occurrence = home;
  if (fact && fact->day && fact->state != State::skipped && book.zone(binding.zone)) {
    if (std::optional<Date> day = DayKey::date(*fact->day, calendar)) {
      if (auto there = book.occurrence(binding.zone, calendar.startOfDay(*day), calendar)) occurrence = *there;
    }
  }
  Status status;
  if (!fact || fact->state == State::moved || fact->state == State::pinned) {
    Date deadline = occurrence.end();
    if (fact && fact->state == State::pinned) {
      if (std::optional<DateInterval> stretch = fact->pinned()) deadline = std::max(deadline, stretch->end());
    }
    status = now >= deadline ? Status::skipped(false) : Status::open();
  } else if (fact->state == State::done) {
    status = Status::done(fact->at);
  } else {
    status = Status::skipped(true);
  }
  return ZoneInstance{task,
                      binding.zone,
                      home.key,
                      home,
                      std::move(occurrence),
                      binding.duration,
                      status,
                      fact ? fact->pinned() : std::nullopt,
                      fact && fact->state == State::moved ? fact->day : std::nullopt};
}

std::vector<ZoneInstance> InstanceBuilder::instances(const DateInterval& interval) const {
  std::vector<ZoneInstance> made;
  switch (binding.repeatMode) {
    case ZoneRepeat::once: made = once(interval.end()); break;
    case ZoneRepeat::each: made = each(interval); break;
    case ZoneRepeat::weekly: made = weekly(interval); break;
  }
  std::erase_if(made, [&](const ZoneInstance& i) {
    return !overlaps(i.occurrence.interval, interval) && !overlaps(i.home.interval, interval);
  });
  return made;
}

ZoneOccurrenceSequence InstanceBuilder::walk(const DateInterval& interval) const {
  if (days) return ZoneOccurrenceSequence(days, interval);
  return book.lazyOccurrences(interval, calendar, window());
}

std::optional<DateInterval> InstanceBuilder::weekOf(Date day) const {
  return days ? days->weekOf(day) : calendar.weekInterval(day);
}

std::optional<DateInterval> InstanceBuilder::weekAfter(Date start) const {
  if (days) return days->weekAfter(start);
  const std::optional<Date> later = calendar.addingDays(7, start);
  return later ? calendar.weekInterval(*later) : std::nullopt;
}

std::vector<ZoneInstance> InstanceBuilder::each(const DateInterval& interval) const {
  // An occurrence that ends by `since` gets no instance, so the walk may
  // begin there: it keeps the same occurrences.
  const Date from = binding.since ? std::max(interval.start, *binding.since) : interval.start;
  std::vector<ZoneInstance> out;
  ZoneOccurrenceSequence occurrences = walk(between(from, interval.end()));
  while (const ZoneOccurrence* occurrence = occurrences.advance()) {
    if (endsAfterSince(*occurrence)) out.push_back(instance(*occurrence, fact(occurrence->key)));
  }
  return out;
}

std::vector<ZoneInstance> InstanceBuilder::once(Date until) const {
  const Date start = binding.since.value_or(now);
  const Date end = std::max({start, now, until});
  ZoneOccurrenceSequence occurrences = walk(between(start, end));
  std::vector<ZoneInstance> out;
  for (std::size_t taken = 0; taken < onceWalkLimit; ++taken) {
    const ZoneOccurrence* occurrence = occurrences.advance();
    if (occurrence == nullptr) break;
    if (!endsAfterSince(*occurrence)) continue;
    out.push_back(instance(*occurrence, fact(occurrence->key)));
    if (!out.back().isSkipped()) break;
  }
  return out;
}

void InstanceBuilder::fillWeek(const DateInterval& week, std::vector<ZoneInstance>& out) const {
  std::vector<ZoneOccurrence> upcoming;
  std::vector<ZoneOccurrence> past;
  std::int64_t used = 0;
  ZoneOccurrenceSequence occurrences = walk(week);
  while (const ZoneOccurrence* next = occurrences.advance()) {
    const ZoneOccurrence& occurrence = *next;
    const std::optional<DateInterval> itsWeek = weekOf(occurrence.day);
    if (!itsWeek || itsWeek->start != week.start || !endsAfterSince(occurrence)) continue;
    if (std::optional<ZoneFact> stored = fact(occurrence.key)) {
      out.push_back(instance(occurrence, stored));
      ++used;
    } else {
      (occurrence.end() > now ? upcoming : past).push_back(occurrence);
    }
  }
  const auto remaining = static_cast<std::size_t>(std::max<std::int64_t>(binding.timesPerWeek - used, 0));
  const std::size_t fromUpcoming = std::min(remaining, upcoming.size());
  for (std::size_t i = 0; i < fromUpcoming; ++i) out.push_back(instance(upcoming[i], std::nullopt));
  const std::size_t fromPast = std::min(remaining - fromUpcoming, past.size());
  for (std::size_t i = past.size() - fromPast; i < past.size(); ++i) out.push_back(instance(past[i], std::nullopt));
}

std::vector<ZoneInstance> InstanceBuilder::weekly(const DateInterval& interval) const {
  std::vector<ZoneInstance> out;
  std::optional<DateInterval> week = weekOf(interval.start);
  for (int walked = 0; week && walked < weeklyWalkLimit && week->start < interval.end(); ++walked) {
    fillWeek(*week, out);
    std::optional<DateInterval> following = weekAfter(week->start);
    if (following && !(following->start > week->start)) following.reset();
    week = following;
  }
  sortByHomeStart(out);
  return out;
}

}  // namespace ovra
