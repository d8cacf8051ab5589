/*
 * Answers day and week questions from a table filled on demand, asking the book or the calendar
 * only the first time. Each public lookup first tests canPlace, since an unplaceable moment must
 * not become a key, then fills its own slot of the day's entry; walk starts have a separate table.
 */
#include "zones/zone_days.h"

#include <utility>

namespace ovra {

ZoneDays::ZoneDays(ScheduleBook book, std::optional<ScheduleBook::ZoneSet> zones, Calendar calendar)
    : book_(std::move(book)), zones_(std::move(zones)), calendar_(std::move(calendar)) {}

const std::vector<ZoneOccurrence>& ZoneDays::occurrences(Date day) {
  if (!Calendar::canPlace(day)) {
    unplaced_ = book_.occurrences(day, calendar_, zones_);
    return unplaced_;
  }
  // Entries are keyed by the exact moment, not by the day holding it, so walks share work only if
  // they pass the same day start.
  Day& kept = entry(day);
  // The optional tells a day not yet expanded from one expanded to an empty list, which is not
  // computed again.
  if (!kept.occurrences) {
    kept.occurrences = book_.occurrences(day, calendar_, zones_);
    ++expanded_;
  }
  return *kept.occurrences;
}

std::optional<Date> ZoneDays::computeWalkStart(Date start) const {
  // From the day before, so that windows crossing midnight into the
  // interval are found.
  if (!Calendar::canPlace(start)) return std::nullopt;
  std::optional<Date> before = calendar_.addingDays(-1, calendar_.startOfDay(start));
  if (!before) return std::nullopt;
  // A walk from Tuesday 10:00 starts at Monday's start, so a window from Monday 23:00 to Tuesday
  // 11:00 is found.
  return calendar_.startOfDay(*before);
}

std::optional<Date> ZoneDays::computeNextDay(Date day) const {
  // The start of that day, also after a day that began later than midnight.
  std::optional<Date> following = calendar_.addingDays(1, day);
  if (!following) return std::nullopt;
  return calendar_.startOfDay(*following);
}

std::optional<Date> ZoneDays::walkStart(Date start) {
  if (!Calendar::canPlace(start)) return computeWalkStart(start);
  auto found = walkStarts_.find(start);
  if (found == walkStarts_.end()) found = walkStarts_.emplace(start, computeWalkStart(start)).first;
  return found->second;
}

std::optional<Date> ZoneDays::nextDay(Date day) {
  if (!Calendar::canPlace(day)) return computeNextDay(day);
  Day& kept = entry(day);
  // The outer optional means asked, the inner one is the calendar's answer, so a failed step is
  // remembered too.
  if (!kept.next) kept.next = computeNextDay(day);
  return *kept.next;
}

std::optional<DateInterval> ZoneDays::weekOf(Date day) {
  if (!Calendar::canPlace(day)) return calendar_.weekInterval(day);
  Day& kept = entry(day);
  if (!kept.week) kept.week = calendar_.weekInterval(day);
  return *kept.week;
}

std::optional<DateInterval> ZoneDays::computeWeekAfter(Date start) const {
  const std::optional<Date> later = calendar_.addingDays(7, start);
  return later ? calendar_.weekInterval(*later) : std::nullopt;
}

std::optional<DateInterval> ZoneDays::weekAfter(Date start) {
  if (!Calendar::canPlace(start)) return computeWeekAfter(start);
  Day& kept = entry(start);
  if (!kept.weekAfter) kept.weekAfter = computeWeekAfter(start);
  return *kept.weekAfter;
}

}  // namespace ovra
