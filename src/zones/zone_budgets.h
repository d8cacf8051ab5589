// ZoneBudgets: the working capacity that budget windows give the tasks
// related to their targets (projects, boards, spaces).
//
// For a node, zonesFor() finds the windows budgeting its related targets:
// the ends of its outgoing edges, its containers (containment edges in), and
// the space of each board among those containers (the node itself is not a
// target). For a day, share() measures which part of the day's usable
// working time those windows cover, usable working time being the rhythm's
// Working Hours less timed events; window time outside Working Hours never
// counts. cumulative() sums the shares day by day, and stretch() turns n
// full working days into calendar days with those sums.
//
// Working time is walked as ScheduleBook walks it: baseline() and
// available() over an interval longer than a hundred years (an infinite end
// included) measure its first hundred years.
//
// Built once from one graph revision and then only read: a value, safe to
// read from any thread. Event spans are parsed once per graph revision
// (eventSpans, a process-wide cache of two revisions) and merged once per
// ZoneBudgets. Nothing here throws.
#ifndef OVRA_ZONES_ZONE_BUDGETS_H_
#define OVRA_ZONES_ZONE_BUDGETS_H_

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "board/rhythm.h"
#include "graph/graph_id.h"
#include "model/ovra_graph.h"
#include "platform/calendar.h"
#include "zones/schedule_book.h"

namespace ovra {

class ZoneBudgets {
 public:
  using ZoneSet = ScheduleBook::ZoneSet;
  using TargetIndex = std::unordered_map<GraphID, std::vector<GraphID>, GraphIDHash>;

  // The most days cumulative() sums: twenty years, twice the timeline's
  // planning horizon.
  static constexpr std::int64_t cumulativeDayLimit = 7305;

  // Without a book, the graph's book without Working Hours.
  ZoneBudgets(OvraGraph graph, const Rhythm& rhythm, Calendar calendar,
              std::optional<ScheduleBook> book = std::nullopt);

  const ScheduleBook& book() const { return book_; }
  const OvraGraph& graph() const { return graph_; }
  const Calendar& calendar() const { return calendar_; }
  // A book holding only the Working Hours schedule of the rhythm.
  const ScheduleBook& work() const { return work_; }
  // The timed events' spans as a normal list (sorted, merged, none empty).
  const std::vector<DateInterval>& events() const { return events_; }
  // Budget target to the windows that budget it, in book order.
  const TargetIndex& byTarget() const { return byTarget_; }
  // True when no window of the book has a budget.
  bool isEmpty() const { return byTarget_.empty(); }

  // The windows that budget the node's related targets (see above); empty at
  // once, without reading the graph, when no window has a budget.
  ZoneSet zonesFor(const GraphID& node) const;
  // The windows that budget `target` itself, in book order.
  std::vector<GraphID> zonesBudgeting(const GraphID& target) const;

  // Seconds of Working Hours in the interval not covered by timed events.
  double baseline(const DateInterval& in) const;
  // Seconds of usable working time inside the given windows' occurrences;
  // with no windows, all usable working time.
  double available(const DateInterval& in, const ZoneSet& zones) const;
  // The share (0 ... 1) of the usable working time of the day holding `day`
  // that the windows cover: 1 with no windows, 0 on a day without usable time.
  double share(Date day, const ZoneSet& zones) const;
  // Running sums of daily shares from the day of `from`: days + 1 values,
  // the first 0 (only it for days <= 0). At most cumulativeDayLimit days are
  // summed: a larger count (up to INT64_MAX) gives the first
  // cumulativeDayLimit + 1 sums, as a count of exactly that would.
  std::vector<double> cumulative(Date from, std::int64_t days, const ZoneSet& zones) const;
  // The number of days whose sum first reaches n (within 1e-9); 0 for
  // n <= 0, absent when the sums never reach it. The sums must not decrease.
  static std::optional<std::int64_t> stretch(std::int64_t n, const std::vector<double>& cumulative);

 private:
  std::vector<DateInterval> workSpans(const DateInterval& in) const;
  std::vector<DateInterval> eventsIn(const DateInterval& in) const;

  ScheduleBook book_;
  OvraGraph graph_;
  Calendar calendar_;
  ScheduleBook work_;
  std::vector<DateInterval> events_;
  TargetIndex byTarget_;
};

// The spans of the graph's timed events, in event order, not merged: an
// event counts when its "startAt" is a text with a "T" that reads as a
// moment; it ends at "endAt" (a moment, else a bare day at its start in the
// process's zone) when that is later, else one hour after its start. Parsed
// once per graph revision.
std::vector<DateInterval> eventSpans(const OvraGraph& graph);

// The usable working time of the interval inside the windows that budget
// the node's related targets, or all of it when none does.
double availableTime(const OvraGraph& graph, const GraphID& node, const DateInterval& in, const Rhythm& rhythm,
                     const Calendar& calendar);

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_BUDGETS_H_
