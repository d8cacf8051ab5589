// The forecasts of a build: positions in the work order, Monte-Carlo finish
// dates for queued tasks, cycle-time dates for tasks in progress, and the
// share lists that turn work days into calendar days under budget windows.
#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

#include "board/flow_metrics.h"
#include "board/item.h"
#include "board/percentiles.h"
#include "board/seeded_generator.h"
#include "timeline/timeline_builder.h"

namespace ovra {
namespace {

// A share list stops growing at its first length above this many days.
constexpr std::size_t kShareHorizon = 3650;
constexpr std::int64_t kShareBlock = 64;
constexpr double kShareSlack = 1e-9;

using WorkOrder = std::unordered_map<UUID, std::int64_t, UUIDHash, UUIDEqual>;

// Positions from 1: the tasks in progress, earliest first, then the queue.
WorkOrder workOrder(const Board& board) {
  WorkOrder order;
  std::int64_t next = 1;
  for (const Item& item : board.inProgress()) order.emplace(item.id, next++);
  for (const Item& item : board.items(Stage::queue)) order.emplace(item.id, next++);
  return order;
}

// Cycle times in seconds of the finished tasks with both moments, ascending.
std::vector<double> cycleSample(const FlowMetrics& metrics) {
  std::vector<double> sample;
  for (const Item& item : metrics.finished()) {
    if (item.stage != Stage::done || !item.startedAt || !item.finishedAt) continue;
    sample.push_back(std::max(0.0, *item.finishedAt - *item.startedAt));
  }
  std::sort(sample.begin(), sample.end());
  return sample;
}

// A task in progress finishes as the finished tasks that ran longer than it
// has did; one older than all of them is beyond history and due now.
std::optional<TimelineForecast> inProgressForecast(const Item& item, const std::vector<double>& sample, Date now) {
  if (!item.startedAt) return std::nullopt;
  const Date started = *item.startedAt;
  const double age = now - started;
  auto tail = std::upper_bound(sample.begin(), sample.end(), age);
  if (tail == sample.end()) return TimelineForecast(started, now, now, true, std::nullopt);
  const std::span<const double> rest(tail, sample.end());
  const Date p50 = started + Percentiles<double>::rank(0.5, rest);
  const Date p85 = std::max(started + Percentiles<double>::rank(0.85, rest), p50);
  return TimelineForecast(started, p50, p85, false, std::nullopt);
}

}  // namespace

std::optional<ForecastRuns> TimelineBuilder::forecast(std::vector<Entry>& entries, const FlowMetrics& metrics) {
  const WorkOrder order = workOrder(board);
  for (Entry& entry : entries) {
    entry.position.reset();
    if (std::optional<UUID> id = entry.node.id.uuid()) {
      if (auto found = order.find(*id); found != order.end()) entry.position = found->second;
    }
  }
  const auto open = static_cast<std::int64_t>(order.size());
  if (metrics.hasLittleData() || open == 0) return std::nullopt;

  std::vector<std::int64_t> counts(static_cast<std::size_t>(open));
  for (std::int64_t n = 1; n <= open; ++n) counts[static_cast<std::size_t>(n - 1)] = n;
  SeededGenerator generator(query.seed);
  std::optional<ForecastRuns> runs = ForecastRuns::make(counts, metrics.dailySamples(), query.trials, generator);

  const std::vector<double> sample = cycleSample(metrics);
  const double lead = metrics.cycleTimes() ? metrics.cycleTimes()->p50 : 0;
  const Date day0 = today();
  for (Entry& entry : entries) {
    if (entry.stage == Stage::done || entry.isEvent || entry.plan || entry.point) continue;
    std::optional<UUID> id = entry.node.id.uuid();
    if (!id) continue;
    auto item = board.items().find(*id);
    if (item == board.items().end()) continue;
    if (stage::isInProgress(item->second.stage)) {
      entry.forecast = inProgressForecast(item->second, sample, query.now);
      continue;
    }
    if (item->second.stage != Stage::queue || !entry.position || !runs) continue;
    std::optional<Percentiles<int>> days = runs->percentiles(*entry.position);
    if (!days) continue;
    std::optional<std::int64_t> d50 = days->p50, d85 = days->p85;
    if (budgets && !entry.budget.empty()) {
      d50 = stretch(d50.value(), cumulative(entry.budget, 0, static_cast<double>(*d50)));
      d85 = stretch(d85.value(), cumulative(entry.budget, 0, static_cast<double>(*d85)));
      if (!d50 || !d85) continue;
    }
    const Date p50 = dayAfter(day0, *d50);
    const Date start = std::max(std::min(p50 - lead, p50), query.now);
    const Date p85 = std::max(dayAfter(day0, *d85), p50);
    entry.forecast = TimelineForecast(start, p50, p85, false, entry.position);
  }
  return runs;
}

const std::vector<double>& TimelineBuilder::cumulative(const ZoneSet& zones, std::int64_t count, double reaching) {
  static const std::vector<double> none;
  if (!budgets) return none;
  std::vector<double>& list = shares[zones];
  const Date day0 = today();
  const double target = reaching - kShareSlack;
  while (list.size() <= kShareHorizon &&
         (static_cast<std::int64_t>(list.size()) < count || (list.empty() ? 0.0 : list.back()) < target)) {
    const auto n = static_cast<std::int64_t>(list.size());
    const Date first = dayAfter(day0, n - 1);
    const double base = list.empty() ? 0.0 : list.back();
    const std::vector<double> block = budgetShares(first, kShareBlock, zones);
    if (block.size() < 2) break;  // nothing to extend by: stop rather than spin
    for (std::size_t i = 1; i < block.size(); ++i) list.push_back(block[i] + base);
  }
  return list;
}

std::int64_t TimelineBuilder::flowDays(std::int64_t days, const ZoneSet& budget) {
  if (!budgets || budget.empty() || days < 1) return days;
  // Lists stop growing past the horizon, so a longer count asks no more.
  const std::int64_t count = std::min<std::int64_t>(days, kShareHorizon + kShareBlock) + 1;
  const std::vector<double>& list = cumulative(budget, count, 0);
  if (list.empty()) return 0;
  const std::size_t at = std::min(list.size() - 1, static_cast<std::size_t>(count - 1));
  // Each day adds a share of at most 1, so a sum never passes its length;
  // anything else (not a number) counts as no work at all.
  const double sum = std::floor(list[at] + kShareSlack);
  if (!(sum >= 0)) return 0;
  return static_cast<std::int64_t>(std::min(sum, static_cast<double>(list.size())));
}

std::optional<GraphID> TimelineBuilder::target(const GraphID& node, const RelationSet* relations) const {
  if (relations == nullptr || relations->empty()) return std::nullopt;
  return firstTarget(graph.graph().outgoing(node), relations);
}

std::optional<GraphID> TimelineBuilder::firstTarget(const std::vector<Edge>& edges, const RelationSet* relations) {
  if (relations == nullptr) return std::nullopt;
  for (const Edge& edge : edges) {
    if (relations->contains(edge.type)) return edge.to;
  }
  return std::nullopt;
}

}  // namespace ovra
