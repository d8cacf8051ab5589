// ZoneDays: the occurrences of one book's windows (all, or a fixed set) in
// one calendar, day by day, each day expanded once and then kept. Walks of
// one computation over the same windows share it, so that many tasks bound
// to one window expand that window's days once. It also keeps the calendar
// steps those walks repeat: where a walk starts, the day after a day and the
// week a day lies in, each asked of the calendar once. A cache owned by that
// computation: it only grows, and one thread uses it at a time.
//
// Every answer equals the calendar's own. Only moments the calendar can place
// are kept (so a NaN is never a key); any other moment is answered afresh.
#ifndef OVRA_ZONES_ZONE_DAYS_H_
#define OVRA_ZONES_ZONE_DAYS_H_

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/schedule_book.h"
#include "zones/zone_occurrence.h"

namespace ovra {

class ZoneDays {
 public:
  ZoneDays(ScheduleBook book, std::optional<ScheduleBook::ZoneSet> zones, Calendar calendar);
  // Shared by pointer, never copied: it keeps a pointer into its own table.
  ZoneDays(const ZoneDays&) = delete;
  ZoneDays& operator=(const ZoneDays&) = delete;

  const ScheduleBook& book() const { return book_; }
  const std::optional<ScheduleBook::ZoneSet>& zones() const { return zones_; }
  const Calendar& calendar() const { return calendar_; }

  // ScheduleBook::occurrences(day, calendar, zones), computed on first use.
  // The reference stays valid as long as this object, except for a day the
  // calendar cannot place: that answer lasts until the next such question.
  const std::vector<ZoneOccurrence>& occurrences(Date day);
  // How many days have been expanded.
  std::size_t size() const { return expanded_; }

  // The first day a walk over an interval starting at `start` expands: the
  // start of the day before the one holding `start`; absent when the calendar
  // cannot place `start` or that day.
  std::optional<Date> walkStart(Date start);
  // The start of the day after `day` (a day start); absent past the
  // calendar's range.
  std::optional<Date> nextDay(Date day);
  // Calendar::weekInterval(day).
  std::optional<DateInterval> weekOf(Date day);
  // The week of the moment seven days after `start` (a week's start):
  // Calendar::weekInterval of Calendar::addingDays(7, start).
  std::optional<DateInterval> weekAfter(Date start);

 private:
  struct Day {
    std::optional<std::vector<ZoneOccurrence>> occurrences;
    std::optional<std::optional<Date>> next;
    std::optional<std::optional<DateInterval>> week;
    std::optional<std::optional<DateInterval>> weekAfter;
  };

  // The kept entry of `day`, made empty on first use. A walk asks for one
  // day's occurrences and then for the day after it: the last entry is kept
  // at hand.
  Day& entry(Date day) {
    if (last_ == nullptr || lastDay_ != day) {
      last_ = &days_[day];
      lastDay_ = day;
    }
    return *last_;
  }
  std::optional<Date> computeWalkStart(Date start) const;
  std::optional<Date> computeNextDay(Date day) const;
  std::optional<DateInterval> computeWeekAfter(Date start) const;

  ScheduleBook book_;
  std::optional<ScheduleBook::ZoneSet> zones_;
  Calendar calendar_;
  std::unordered_map<Date, Day> days_;
  std::unordered_map<Date, std::optional<Date>> walkStarts_;
  std::size_t expanded_ = 0;
  Day* last_ = nullptr;  // the entry of lastDay_ (entries never move)
  Date lastDay_ = 0;
  std::vector<ZoneOccurrence> unplaced_;  // the last answer for a day not kept
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_DAYS_H_
