// ZoneDays: the occurrences of one book's windows (all, or a fixed set) in
// one calendar, day by day, each day expanded once and then kept. Walks of
// one computation over the same windows share it, so that many tasks bound
// to one window expand that window's days once. A cache owned by that
// computation: it only grows, and one thread uses it at a time.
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

  const ScheduleBook& book() const { return book_; }
  const std::optional<ScheduleBook::ZoneSet>& zones() const { return zones_; }
  const Calendar& calendar() const { return calendar_; }

  // ScheduleBook::occurrences(day, calendar, zones), computed on first use.
  const std::vector<ZoneOccurrence>& occurrences(Date day);
  // How many days have been expanded.
  std::size_t size() const { return days_.size(); }

 private:
  ScheduleBook book_;
  std::optional<ScheduleBook::ZoneSet> zones_;
  Calendar calendar_;
  std::unordered_map<Date, std::vector<ZoneOccurrence>> days_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_DAYS_H_
