// The day questions of the schedule book: which schedules apply on a day and
// where their windows lie in time.
#include <algorithm>

#include "json/hashing.h"
#include "zones/day_key.h"
#include "zones/schedule_book.h"
#include "zones/zone_days.h"
#include "zones/zone_occurrence_sequence.h"

namespace ovra {

// Folds the fields in a fixed order, starting from the zone's hash, so a field that equality
// ignores must not be added here, or equal occurrences would hash apart.
std::size_t ZoneOccurrence::hash() const {
  std::size_t seed = zone.hash();
  hashing::combine(seed, schedule.hash());
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, hashing::ofDouble(day));
  hashing::combine(seed, hashing::ofText(key));
  hashing::combine(seed, hashing::ofDouble(interval.start));
  hashing::combine(seed, hashing::ofDouble(interval.duration));
  hashing::combine(seed, isBuiltIn ? 1 : 0);
  return seed;
}

// `key` must be the day key of `day`; callers make it once and pass it on. With A replaced by B
// and B by C, a day matching all three rules leaves only C: B's rule hides A although B is itself
// hidden.
bool ScheduleBook::applies(const Schedule& schedule, std::string_view key, Date day,
                           const Calendar& calendar) const {
  if (!schedule.recurrence.matches(key, day, calendar)) return false;
  auto replacing = data_->replacedBy.find(schedule.id);
  if (replacing == data_->replacedBy.end()) return true;
  // Only the replacing schedule's own rule counts: replacement does not chain.
  return std::none_of(replacing->second.begin(), replacing->second.end(), [&](const GraphID& id) {
    const Schedule* other = this->schedule(id);
    // An id the book has no schedule for replaces nothing.
    return other != nullptr && other->recurrence.matches(key, day, calendar);
  });
}

// An id that is not in the book counts as inactive.
bool ScheduleBook::isActive(const GraphID& schedule, Date on, const Calendar& calendar) const {
  const Schedule* found = this->schedule(schedule);
  return found != nullptr && applies(*found, DayKey::string(on, calendar), on, calendar);
}

std::vector<Schedule> ScheduleBook::activeSchedules(Date on, const Calendar& calendar) const {
  std::string key = DayKey::string(on, calendar);
  std::vector<Schedule> out;
  for (const Schedule& schedule : data_->schedules) {
    if (applies(schedule, key, on, calendar)) out.push_back(schedule);
  }
  return out;
}

// Does not ask whether the schedule applies on the day, so callers check applies() first. Absent
// when the zone's own rule misses the day, a time has no date on it, or the end is not after the
// start.
std::optional<ZoneOccurrence> ScheduleBook::place(const Zone& zone, const Schedule& schedule,
                                                  const std::string& key, Date day,
                                                  const Calendar& calendar) const {
  if (zone.recurrence && !zone.recurrence->matches(key, day, calendar)) return std::nullopt;
  std::optional<Date> start = zone.start.date(day, calendar);
  if (!start) return std::nullopt;
  Date endDay = day;
  // A window from 22:00 to 06:00 placed on Monday ends on Tuesday at 06:00. If the next day cannot
  // be found the end stays on `day`, where the check below drops it unless it comes after the
  // start.
  if (zone.crossesMidnight()) endDay = calendar.addingDays(1, day).value_or(day);
  std::optional<Date> end = zone.end.date(endDay, calendar);
  if (!end || !(*end > *start)) return std::nullopt;
  // The day and key are those on which the window starts, also when it runs past midnight.
  return ZoneOccurrence{.zone = zone.id,
                        .schedule = schedule.id,
                        .title = zone.title,
                        .color = zone.color,
                        .day = day,
                        .key = key,
                        .interval = DateInterval{*start, *end - *start},
                        .isBuiltIn = schedule.isBuiltIn};
}

std::optional<ZoneOccurrence> ScheduleBook::occurrenceOfDay(const Zone& zone, Date day,
                                                            const Calendar& calendar) const {
  std::string key = DayKey::string(day, calendar);
  const Schedule* schedule = this->schedule(zone.schedule);
  if (schedule == nullptr || !applies(*schedule, key, day, calendar)) return std::nullopt;
  return place(zone, *schedule, key, day, calendar);
}

// `on` may be any moment of the day, and it picks the window that starts on that day, not the one
// running then: Tuesday 02:00 asks about Tuesday's 22:00 window, not the one begun on Monday.
// canPlace() is asked before the calendar is.
std::optional<ZoneOccurrence> ScheduleBook::occurrence(const GraphID& zone, Date on,
                                                       const Calendar& calendar) const {
  const Zone* found = this->zone(zone);
  if (found == nullptr || !Calendar::canPlace(on)) return std::nullopt;
  return occurrenceOfDay(*found, calendar.startOfDay(on), calendar);
}

std::optional<ZoneOccurrence> ScheduleBook::occurrence(const GraphID& zone, std::string_view key,
                                                       const Calendar& calendar) const {
  const Zone* found = this->zone(zone);
  if (found == nullptr) return std::nullopt;
  std::optional<Date> day = DayKey::date(key, calendar);
  if (!day) return std::nullopt;
  // The occurrence's key is made afresh from the day, not copied from the caller's text.
  return occurrenceOfDay(*found, calendar.startOfDay(*day), calendar);
}

// An absent `zones` means every zone, an empty set means none.
std::vector<ZoneOccurrence> ScheduleBook::occurrences(Date onDay, const Calendar& calendar,
                                                      const std::optional<ZoneSet>& zones) const {
  std::string key = DayKey::string(onDay, calendar);
  std::vector<ZoneOccurrence> out;
  for (const Schedule& schedule : data_->schedules) {
    auto candidate = [&](const Zone& zone) { return !zones || zones->contains(zone.id); };
    // Passes over schedules without a wanted zone before their rules are tried, which also covers
    // schedules with no zones.
    if (std::none_of(schedule.zones.begin(), schedule.zones.end(), candidate)) continue;
    if (!applies(schedule, key, onDay, calendar)) continue;
    for (const Zone& zone : schedule.zones) {
      if (!candidate(zone)) continue;
      if (std::optional<ZoneOccurrence> found = place(zone, schedule, key, onDay, calendar)) {
        out.push_back(std::move(*found));
      }
    }
  }
  // Zones that start together come by id, so the order does not hang on how the book lists its
  // schedules.
  std::stable_sort(out.begin(), out.end(), [](const ZoneOccurrence& a, const ZoneOccurrence& b) {
    if (a.interval.start != b.interval.start) return a.interval.start < b.interval.start;
    return a.zone < b.zone;
  });
  return out;
}

// Drains the lazy walk, so both forms share one order, one overlap test and one day cap.
std::vector<ZoneOccurrence> ScheduleBook::occurrences(const DateInterval& in, const Calendar& calendar,
                                                      const std::optional<ZoneSet>& zones) const {
  return lazyOccurrences(in, calendar, zones).rest();
}

ZoneOccurrenceSequence ScheduleBook::lazyOccurrences(const DateInterval& in, const Calendar& calendar,
                                                     const std::optional<ZoneSet>& zones) const {
  return ZoneOccurrenceSequence(*this, in, zones, calendar);
}

ZoneOccurrenceSequence::ZoneOccurrenceSequence(ScheduleBook book, DateInterval interval,
                                               std::optional<ScheduleBook::ZoneSet> zones, Calendar calendar)
    : book_(std::move(book)), interval_(interval), zones_(std::move(zones)), calendar_(std::move(calendar)) {
  start();
}

// Members are initialised in the order they are declared, and `days_` comes after the others read
// from `days`; declared earlier, it would empty the pointer before those reads.
ZoneOccurrenceSequence::ZoneOccurrenceSequence(std::shared_ptr<ZoneDays> days, DateInterval interval)
    : book_(days->book()), interval_(interval), zones_(days->zones()), calendar_(days->calendar()),
      days_(std::move(days)) {
  start();
}

// Leaves `day_` absent when the interval's start cannot be placed or has no day before it; the
// first advance() then ends the walk.
void ZoneOccurrenceSequence::start() {
  if (days_) {
    day_ = days_->walkStart(interval_.start);
    return;
  }
  // From the day before, so that windows crossing midnight into the
  // interval are found.
  if (!Calendar::canPlace(interval_.start)) return;
  std::optional<Date> before = calendar_.addingDays(-1, calendar_.startOfDay(interval_.start));
  if (before) day_ = calendar_.startOfDay(*before);
}

// Absent when the calendar has no next day, which ends the walk after the current day's
// occurrences.
std::optional<Date> ZoneOccurrenceSequence::following(Date day) const {
  if (days_) return days_->nextDay(day);
  // Each next day is the start of that day, also after a day that began
  // later than midnight.
  std::optional<Date> after = calendar_.addingDays(1, day);
  return after ? std::optional<Date>(calendar_.startOfDay(*after)) : std::nullopt;
}

void ZoneOccurrenceSequence::fill(Date day) {
  index_ = 0;
  // A day the memo keeps (every day a walk reaches, in practice) is read in
  // place; any other is expanded into this walk's own buffer.
  if (days_ && Calendar::canPlace(day)) {
    // Points into the memo without a copy; `days_` shares ownership, so the memo lives at least as
    // long as this walk.
    kept_ = &days_->occurrences(day);
    return;
  }
  buffer_ = book_.occurrences(day, calendar_, zones_);
  // Null sends advance() to the buffer and makes lastIsKept() false.
  kept_ = nullptr;
}

// Gives what is left of the current day, then expands days until one has an overlapping
// occurrence. The first call finds an empty buffer and so goes straight to the first day.
const ZoneOccurrence* ZoneOccurrenceSequence::advance() {
  for (;;) {
    // Bound anew on each round, because fill() may switch between the memo and the buffer.
    const std::vector<ZoneOccurrence>& current = kept_ != nullptr ? *kept_ : buffer_;
    while (index_ < current.size()) {
      const ZoneOccurrence& occurrence = current[index_++];
      if (overlaps(occurrence)) return &occurrence;
    }
    // For an interval from Wednesday 00:00 to Thursday 00:00, Tuesday and Wednesday are expanded,
    // and Thursday is not because it does not start before the end. Clearing `day_` makes later
    // calls return null too.
    if (!day_ || !(*day_ < interval_.end()) || expanded_ >= dayLimit) {
      day_.reset();
      return nullptr;
    }
    const Date day = *day_;
    fill(day);
    ++expanded_;
    day_ = following(day);
  }
}

std::optional<ZoneOccurrence> ZoneOccurrenceSequence::next() {
  const ZoneOccurrence* occurrence = advance();
  if (occurrence == nullptr) return std::nullopt;
  return *occurrence;
}

// Begins where earlier calls stopped. Each occurrence is copied at once, since the next advance()
// may overwrite the buffer it points into.
std::vector<ZoneOccurrence> ZoneOccurrenceSequence::rest() {
  std::vector<ZoneOccurrence> out;
  while (const ZoneOccurrence* occurrence = advance()) out.push_back(*occurrence);
  return out;
}

}  // namespace ovra
