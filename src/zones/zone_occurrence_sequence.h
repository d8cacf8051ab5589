// ZoneOccurrenceSequence: the occurrences of a schedule book's windows that
// overlap an interval, expanded one calendar day at a time as next() is
// called, so that a caller who stops early computes only the days it needs.
//
// The walk starts on the day before the interval's first day (windows that
// cross midnight into the interval are found) and ends for good once the next
// day reaches the interval's end, or once it has expanded dayLimit days (a
// hundred years, the day before included): a longer interval, an infinite
// end included, gives exactly the occurrences of those days, so a capped
// answer begins as the full one would. Results come by start. The sequence holds its own copy
// of the book; one user advances it at a time.
//
// A walk made from a ZoneDays reads each day, and each step from day to day,
// through it: walks of one computation over the same windows then expand each
// day once and ask the calendar for each step once.
#ifndef OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_
#define OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/calendar.h"
#include "zones/schedule_book.h"
#include "zones/zone_occurrence.h"

namespace ovra {

class ZoneDays;

class ZoneOccurrenceSequence {
 public:
  // The most days one walk expands: a hundred years of days.
  static constexpr std::int64_t dayLimit = 36525;

  ZoneOccurrenceSequence(ScheduleBook book, DateInterval interval,
                         std::optional<ScheduleBook::ZoneSet> zones, Calendar calendar);
  // The walk of `days`'s book, windows and calendar, reading days through it.
  ZoneOccurrenceSequence(std::shared_ptr<ZoneDays> days, DateInterval interval);

  // The next occurrence, or absent at the end.
  std::optional<ZoneOccurrence> next();
  // The same without a copy: the next occurrence, or null at the end. The
  // pointer lasts until the next call on this sequence.
  const ZoneOccurrence* advance();
  // Whether the occurrence advance() gave last lives in the ZoneDays (and
  // lasts as long as it) rather than in this walk's own buffer.
  bool lastIsKept() const { return kept_ != nullptr; }
  // Every occurrence still to come, in order.
  std::vector<ZoneOccurrence> rest();

 private:
  void start();
  // Makes the occurrences of `day` the current day's.
  void fill(Date day);
  std::optional<Date> following(Date day) const;
  bool overlaps(const ZoneOccurrence& occurrence) const {
    return occurrence.end() > interval_.start && occurrence.start() < interval_.end();
  }

  ScheduleBook book_;
  DateInterval interval_;
  std::optional<ScheduleBook::ZoneSet> zones_;
  Calendar calendar_;
  std::shared_ptr<ZoneDays> days_;  // when given, the memo every day is read through
  std::optional<Date> day_;         // the next day to expand
  std::int64_t expanded_ = 0;       // days expanded so far
  // The current day's occurrences: in the ZoneDays when given, else in the
  // buffer; those that miss the interval are passed over as they come.
  const std::vector<ZoneOccurrence>* kept_ = nullptr;
  std::vector<ZoneOccurrence> buffer_;
  std::size_t index_ = 0;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_OCCURRENCE_SEQUENCE_H_
