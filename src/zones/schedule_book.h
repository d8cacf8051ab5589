// ScheduleBook: the read model of every schedule of a workspace graph, with
// the day questions asked of it (which schedules apply on a day, when a
// window takes place on a day, which window occurrences lie in a span).
//
// Building reads the graph once and never fails: every defect of the stored
// values becomes a ScheduleIssue (in the order found) and the offending part
// falls back: a bad colour is dropped silently, a window without a valid,
// non-empty time range is left out, a self-replacement is ignored, and the
// rules keep only what reads. Schedules come in creation order (ties by
// title, then id, both in text order). A book built with a rhythm starts with
// the built-in "Working Hours" schedule, whose identifiers never stand in
// the graph.
//
// A schedule applies on a day when its rule matches and no schedule that
// replaces it has a matching rule of its own (replacement does not chain).
// Every day question takes the calendar that defines days, weekdays and time
// of day; day keys follow it.
//
// A value: copies share the immutable contents and cost O(1); any thread may
// read it.
#ifndef OVRA_ZONES_SCHEDULE_BOOK_H_
#define OVRA_ZONES_SCHEDULE_BOOK_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board/rhythm.h"
#include "graph/graph_id.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "zones/schedule.h"
#include "zones/schedule_issue.h"
#include "zones/zone_occurrence.h"

namespace ovra {

class OvraGraph;
class ZoneOccurrenceSequence;

class ScheduleBook {
 public:
  using ZoneSet = std::unordered_set<GraphID, GraphIDHash>;

  static inline const GraphID workingHoursID{"rhythm:work"};
  static inline const GraphID workingHoursZoneID{"rhythm:work.hours"};

  // The book of the graph's schedules; with a rhythm, "Working Hours" first.
  ScheduleBook(const OvraGraph& graph, const std::optional<Rhythm>& rhythm);
  // The given schedules and issues, unchanged, with their indexes.
  ScheduleBook(std::vector<Schedule> schedules, std::vector<ScheduleIssue> issues);

  // The built-in schedule of the rhythm's validated working day: every day,
  // one window from workStartHour to workEndHour.
  static Schedule workingHours(const Rhythm& rhythm);

  const std::vector<Schedule>& schedules() const { return data_->schedules; }
  const std::vector<ScheduleIssue>& issues() const { return data_->issues; }
  const std::unordered_map<GraphID, Zone, GraphIDHash>& zoneIndex() const { return data_->zoneIndex; }
  const std::unordered_map<GraphID, std::size_t, GraphIDHash>& scheduleIndex() const {
    return data_->scheduleIndex;
  }
  // For a schedule, the schedules that replace it, in book order.
  const std::unordered_map<GraphID, std::vector<GraphID>, GraphIDHash>& replacedBy() const {
    return data_->replacedBy;
  }

  // The window / schedule with that id, else null.
  const Zone* zone(const GraphID& id) const;
  const Schedule* schedule(const GraphID& id) const;
  // Every window, schedule by schedule in book order; and those with a budget.
  std::vector<Zone> zones() const;
  std::vector<Zone> budgetZones() const;

  // ---- Day questions ----
  // Whether the schedule applies on the day of `on`.
  bool isActive(const GraphID& schedule, Date on, const Calendar& calendar) const;
  // The schedules that apply on the day of `on`, in book order.
  std::vector<Schedule> activeSchedules(Date on, const Calendar& calendar) const;
  // The window's occurrence on the day of `on` (or of the day `key` names),
  // else absent: an unknown window or key, a schedule or rule that does not
  // apply, or times that do not place.
  std::optional<ZoneOccurrence> occurrence(const GraphID& zone, Date on, const Calendar& calendar) const;
  std::optional<ZoneOccurrence> occurrence(const GraphID& zone, std::string_view key,
                                           const Calendar& calendar) const;
  // Every occurrence of the day of `onDay` (of the windows in `zones` when
  // given), by start, ties by window id. Each stores `onDay` as its day.
  std::vector<ZoneOccurrence> occurrences(Date onDay, const Calendar& calendar,
                                          const std::optional<ZoneSet>& zones = std::nullopt) const;
  // Every occurrence that overlaps `in` (touching its ends does not count),
  // by start; windows of the day before that cross midnight included. The
  // walk expands at most ZoneOccurrenceSequence::dayLimit days (a hundred
  // years): a longer interval, an infinite end included, gives the
  // occurrences of its first hundred years.
  std::vector<ZoneOccurrence> occurrences(const DateInterval& in, const Calendar& calendar,
                                          const std::optional<ZoneSet>& zones = std::nullopt) const;
  // The same, expanded one day at a time as the caller advances (and capped
  // alike).
  ZoneOccurrenceSequence lazyOccurrences(const DateInterval& in, const Calendar& calendar,
                                         const std::optional<ZoneSet>& zones = std::nullopt) const;

 private:
  struct Data {
    std::vector<Schedule> schedules;
    std::vector<ScheduleIssue> issues;
    std::unordered_map<GraphID, Zone, GraphIDHash> zoneIndex;
    std::unordered_map<GraphID, std::size_t, GraphIDHash> scheduleIndex;
    std::unordered_map<GraphID, std::vector<GraphID>, GraphIDHash> replacedBy;
  };

  // Whether the schedule's rule matches the day and no schedule replacing
  // it matches too.
  bool applies(const Schedule& schedule, std::string_view key, Date day, const Calendar& calendar) const;
  // The window on `day` once its schedule is known to apply: its own rule,
  // then its times placed from the start of that day.
  std::optional<ZoneOccurrence> place(const Zone& zone, const Schedule& schedule, const std::string& key,
                                      Date day, const Calendar& calendar) const;
  std::optional<ZoneOccurrence> occurrenceOfDay(const Zone& zone, Date day, const Calendar& calendar) const;

  std::shared_ptr<const Data> data_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_BOOK_H_
