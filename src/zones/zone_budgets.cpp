/*
 * Measures working time by interval arithmetic: Working Hours are cut to an interval, optionally
 * intersected with budget windows, and reduced by timed events. The constructor prepares the
 * merged events and the index from targets to windows, which later queries only read. A typical
 * path takes the set from zonesFor, passes it to cumulative, which calls share for each day, and
 * hands the sums to stretch.
 */
#include "zones/zone_budgets.h"

#include <algorithm>

#include "platform/time_zone.h"
#include "zones/revision_cache.h"
#include "zones/timed_event.h"
#include "zones/zone_slots.h"

namespace ovra {

namespace {

// Absorbs rounding in the running sums: ten shares of 0.1 add up to slightly less than 1 in
// doubles, yet must count as one full day.
constexpr double kTolerance = 1e-9;

// Each occurrence cut to the interval (an occurrence outside it becomes empty).
std::vector<DateInterval> clipped(const std::vector<ZoneOccurrence>& occurrences, const DateInterval& in) {
  std::vector<DateInterval> spans;
  spans.reserve(occurrences.size());
  for (const ZoneOccurrence& o : occurrences) {
    const Date start = std::max(o.start(), in.start);
    // The outer max keeps the length from going negative. For an interval 9 to 17 and an
    // occurrence 18 to 20, start is 18 and the inner min gives 17, which is raised to 18, so the
    // length is 0.
    const Date end = std::max(start, std::min(o.end(), in.end()));
    spans.push_back(DateInterval{start, end - start});
  }
  return spans;
}

ZoneBudgets::TargetIndex indexTargets(const ScheduleBook& book) {
  ZoneBudgets::TargetIndex byTarget;
  for (const Zone& zone : book.budgetZones()) {
    for (const GraphID& target : zone.budget) byTarget[target].push_back(zone.id);
  }
  return byTarget;
}

}  // namespace

// Members are initialised in their declaration order, and this depends on it: book_ reads the
// graph parameter before graph_ moves from it, events_ reads the finished graph_, and byTarget_
// reads the finished book_. Reordering the declarations in the class would break this.
ZoneBudgets::ZoneBudgets(OvraGraph graph, const Rhythm& rhythm, Calendar calendar,
                         std::optional<ScheduleBook> book)
    : book_(book ? std::move(*book) : ScheduleBook(graph, std::nullopt)),
      graph_(std::move(graph)),
      calendar_(std::move(calendar)),
      work_({ScheduleBook::workingHours(rhythm)}, {}),
      events_(ZoneSlots::unionOf(eventSpans(graph_))),
      byTarget_(indexTargets(book_)) {}

ZoneBudgets::ZoneSet ZoneBudgets::zonesFor(const GraphID& node) const {
  if (byTarget_.empty()) return {};
  const Graph& g = graph_.graph();
  std::vector<GraphID> targets;
  for (const Edge& edge : g.outgoing(node)) targets.push_back(edge.to);
  for (const Edge& edge : g.incoming(node)) {
    const std::optional<RelationInfo> relation = g.relation(edge.type);
    // Outgoing edges count whatever their relation, but incoming ones only when they contain the
    // node; otherwise anything merely pointing at it would lend it a budget.
    if (!relation || !relation->contains) continue;
    targets.push_back(edge.from);
    const std::optional<Node> container = g.node(edge.from);
    if (!container || !graph_.has(*container, "board")) continue;
    // Only a board passes on its space, so a budget on a space reaches a task that sits in one of
    // its boards. The set built below counts a window once even if several targets lead to it.
    if (std::optional<Node> space = graph_.parent(edge.from, "space")) targets.push_back(space->id);
  }
  ZoneSet zones;
  for (const GraphID& target : targets) {
    auto found = byTarget_.find(target);
    if (found != byTarget_.end()) zones.insert(found->second.begin(), found->second.end());
  }
  return zones;
}

std::vector<GraphID> ZoneBudgets::zonesBudgeting(const GraphID& target) const {
  auto found = byTarget_.find(target);
  return found == byTarget_.end() ? std::vector<GraphID>() : found->second;
}

std::vector<DateInterval> ZoneBudgets::workSpans(const DateInterval& in) const {
  return clipped(work_.occurrences(in, calendar_), in);
}

std::vector<DateInterval> ZoneBudgets::eventsIn(const DateInterval& in) const {
  // The binary search needs events_ sorted and without overlaps, so that the ends ascend as well.
  // An event ending exactly at the interval's start is skipped. Events are returned uncut, which
  // does no harm as they are only subtracted from spans already clipped.
  auto first = std::partition_point(events_.begin(), events_.end(),
                                    [&](const DateInterval& e) { return !(e.end() > in.start); });
  auto last = first;
  while (last != events_.end() && last->start < in.end()) ++last;
  return std::vector<DateInterval>(first, last);
}

double ZoneBudgets::baseline(const DateInterval& in) const {
  return ZoneSlots::total(ZoneSlots::subtract(workSpans(in), eventsIn(in)));
}

double ZoneBudgets::available(const DateInterval& in, const ZoneSet& zones) const {
  std::vector<DateInterval> candidates = workSpans(in);
  if (!zones.empty()) {
    candidates = ZoneSlots::intersect(candidates, clipped(book_.occurrences(in, calendar_, zones), in));
  }
  return ZoneSlots::total(ZoneSlots::subtract(candidates, eventsIn(in)));
}

// With Working Hours 9 to 17, a window 15 to 19 and an event 16:00 to 16:30, the base is 7.5 hours
// and the window leaves 1.5, so the share is 0.2.
double ZoneBudgets::share(Date day, const ZoneSet& zones) const {
  if (zones.empty()) return 1;
  const Date start = calendar_.startOfDay(day);
  const std::optional<Date> next = calendar_.addingDays(1, start);
  if (!next) return 0;
  // The length runs to the next calendar day rather than a fixed 24 hours, so days with a clock
  // change are measured whole.
  const DateInterval whole{start, *next - start};
  const double base = baseline(whole);
  // Avoids dividing by zero on a day off or one filled by events.
  if (!(base > 0)) return 0;
  return std::min(available(whole, zones) / base, 1.0);
}

std::vector<double> ZoneBudgets::cumulative(Date from, std::int64_t days, const ZoneSet& zones) const {
  std::vector<double> sums{0};
  Date day = calendar_.startOfDay(from);
  const std::int64_t count = std::min(days, cumulativeDayLimit);
  for (std::int64_t i = 0; i < count; ++i) {
    sums.push_back(sums.back() + share(day, zones));
    // If the calendar cannot step further the day stays put, and the list still gets its full
    // length.
    day = calendar_.addingDays(1, day).value_or(day);
  }
  return sums;
}

std::optional<std::int64_t> ZoneBudgets::stretch(std::int64_t n, const std::vector<double>& cumulative) {
  if (n <= 0) return 0;
  const double goal = static_cast<double>(n) - kTolerance;
  // Because the sums start with 0 for no days, the index found is the day count. Sums 0, 0.5, 1,
  // 1, 2 give 2 days for n = 1 and 4 for n = 2.
  auto found = std::partition_point(cumulative.begin(), cumulative.end(), [&](double sum) { return !(sum >= goal); });
  if (found == cumulative.end()) return std::nullopt;
  return found - cumulative.begin();
}

std::vector<DateInterval> eventSpans(const OvraGraph& graph) {
  return eventSpanCache().value(RevisionKey::of(graph, ""), [&] {
    const TimeZone zone = TimeZone::current();
    std::vector<DateInterval> spans;
    for (const Node& event : graph.nodes("event")) {
      // Overlapping spans stay separate here; the ZoneBudgets constructor merges them before
      // eventsIn searches them.
      if (std::optional<DateInterval> span = timedEventSpan(event, zone)) spans.push_back(*span);
    }
    return spans;
  });
}

// Builds a whole ZoneBudgets for a single answer; for many nodes of one graph, keep one instance
// and query it.
double availableTime(const OvraGraph& graph, const GraphID& node, const DateInterval& in, const Rhythm& rhythm,
                     const Calendar& calendar) {
  const ZoneBudgets budgets(graph, rhythm, calendar);
  return budgets.available(in, budgets.zonesFor(node));
}

}  // namespace ovra
