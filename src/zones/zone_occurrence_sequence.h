// ZoneOccurrenceSequence: the occurrences of a schedule book's windows that
// overlap an interval, expanded one calendar day at a time as next() is
// called, so that a caller who stops early computes only the days it needs.
//
// The walk starts on the day before the interval's first day (windows that
// cross midnight into the interval are found) and ends for good once the next
// day reaches the interval's end. Results come by start. The sequence holds
// its own copy of the book; one user advances it at a time.
#ifndef OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_
#define OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "zones/schedule_book.h"
#include "zones/zone_occurrence.h"

namespace ovra {

class ZoneOccurrenceSequence {
 public:
  ZoneOccurrenceSequence(ScheduleBook book, DateInterval interval,
                         std::optional<ScheduleBook::ZoneSet> zones, Calendar calendar);

  // The next occurrence, or absent at the end.
  std::optional<ZoneOccurrence> next();

 private:
  ScheduleBook book_;
  DateInterval interval_;
  std::optional<ScheduleBook::ZoneSet> zones_;
  Calendar calendar_;
  std::optional<Date> day_;  // the next day to expand
  std::vector<ZoneOccurrence> buffer_;
  std::size_t index_ = 0;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_
