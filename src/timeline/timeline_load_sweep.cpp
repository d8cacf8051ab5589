// The load of a build: planned work per bucket (an hour on the day scale, a
// day otherwise) against the scope's and each board's limit.
//
// The buckets are walked once with an active window over the plans sorted by
// start: a plan enters the window when a bucket first reaches its start and
// leaves it once a bucket begins at or after its end, so each bucket looks
// only at the plans that overlap it. Buckets only move forward, so a plan that
// left never comes back.
#include <algorithm>
#include <cmath>

#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/ovra_graph_types.h"
#include "model/role.h"
#include "model/limits.h"
#include "timeline/timeline_builder.h"
#include "timeline/timeline_scale.h"

namespace ovra {
namespace {

constexpr std::size_t kMaxBuckets = 10000;

struct Span {
  GraphID task;
  std::optional<GraphID> board;
  Date start;
  Date end;
};

// The start of the calendar hour that holds `date` (wall-clock minutes and
// seconds taken off, so half-hour zones start their hours on the half hour).
Date startOfHour(const Calendar& calendar, Date date) {
  const DateFields fields = calendar.fields(date);
  return std::floor(date) - fields.minute * 60.0 - fields.second;
}

Date firstCursor(const Calendar& calendar, CalendarComponent step, Date start) {
  if (!std::isfinite(start)) return start;
  if (step == CalendarComponent::hour) return startOfHour(calendar, start);
  std::optional<DateInterval> day = calendar.dayInterval(start);
  return day ? day->start : start;
}

std::map<GraphID, std::int64_t> boardLimits(const OvraGraph& graph, const GraphID& scope) {
  std::map<GraphID, std::int64_t> limits;
  if (std::optional<Node> node = graph.graph().node(scope); node && graph.has(*node, Role::board)) return limits;
  for (const Node& board : graph.boardsInScope(scope)) {
    const JSONValue* stored = board.values.get(Markup::System::limits);
    std::optional<Limits> read = stored == nullptr ? std::nullopt : Limits::fromJSON(*stored);
    limits[board.id] = read ? read->active : Limits::standard().active;
  }
  return limits;
}

// The boards whose own plans in the bucket run more at once than their limit.
std::vector<GraphID> overBoards(const std::vector<const Span*>& cut, Date from, Date to,
                                const std::map<GraphID, std::int64_t>& limits) {
  std::map<GraphID, std::vector<std::pair<Date, Date>>> byBoard;
  for (const Span* span : cut) {
    if (span->board && limits.contains(*span->board))
      byBoard[*span->board].emplace_back(std::max(span->start, from), std::min(span->end, to));
  }
  std::vector<GraphID> over;
  for (const auto& [board, pairs] : byBoard) {
    if (TimelineBuilder::peak(pairs) > limits.at(board)) over.push_back(board);
  }
  return over;  // the map's order is the identifiers' order
}

TimelineLoad::Bucket bucket(const std::vector<const Span*>& cut, Date from, Date to,
                            const TimelineLoad& load) {
  TimelineLoad::Bucket made;
  made.start = from;
  made.end = to;
  made.limit = load.limit;
  std::vector<std::pair<Date, Date>> pairs;
  pairs.reserve(cut.size());
  for (const Span* span : cut) {
    pairs.emplace_back(std::max(span->start, from), std::min(span->end, to));
    made.tasks.push_back(span->task);
  }
  std::sort(made.tasks.begin(), made.tasks.end());
  made.tasks.erase(std::unique(made.tasks.begin(), made.tasks.end()), made.tasks.end());
  made.planned = static_cast<std::int64_t>(made.tasks.size());
  made.peak = TimelineBuilder::peak(pairs);
  if (!load.boardLimits.empty()) made.overBoards = overBoards(cut, from, to, load.boardLimits);
  return made;
}

}  // namespace

TimelineLoad TimelineBuilder::load(const std::vector<Entry>& entries) const {
  TimelineLoad result;
  result.limit = graph.scopeLimits(query.scope).limits.active;
  result.boardLimits = boardLimits(graph, query.scope);
  result.step = timelineScale::loadStep(query.scale);

  std::vector<Span> spans;
  for (const Entry& entry : entries) {
    if (entry.plan) spans.push_back(Span{entry.node.id, entry.board, entry.plan->start, entry.plan->end()});
  }
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

  const Date until = query.interval.end();
  Date cursor = firstCursor(query.calendar, result.step, query.interval.start);
  std::size_t entered = 0;
  std::vector<const Span*> window;
  while (cursor < until && result.buckets.size() < kMaxBuckets) {
    std::optional<Date> next = adding(query.calendar, result.step, 1, cursor);
    if (!next || !(*next > cursor)) break;
    while (entered < spans.size() && spans[entered].start < *next) window.push_back(&spans[entered++]);
    std::erase_if(window, [&](const Span* span) { return span->end <= cursor; });
    result.buckets.push_back(bucket(window, cursor, *next, result));
    cursor = *next;
  }
  return result;
}

std::int64_t TimelineBuilder::peak(const std::vector<std::pair<Date, Date>>& spans) {
  std::vector<std::pair<Date, int>> events;
  events.reserve(spans.size() * 2);
  for (const auto& [start, end] : spans) {
    if (!(end > start)) continue;
    events.emplace_back(start, +1);
    events.emplace_back(end, -1);
  }
  // At one moment an end comes before a start: plans that meet do not overlap.
  std::sort(events.begin(), events.end());
  std::int64_t running = 0, most = 0;
  for (const auto& event : events) {
    running += event.second;
    most = std::max(most, running);
  }
  return most;
}

}  // namespace ovra
