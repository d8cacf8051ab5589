#include "board/flow_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/board.h"
#include "board/calendar_days.h"

namespace ovra {

namespace {

// Ascending by finish moment (absent as `now`; NaN last, so the order stays
// strict whatever a journal carried), ties by UUID.
void sortByFinish(std::vector<const Item*>& items, Date now) {
  auto key = [now](const Item* item) {
    const Date f = item->finishedAt.value_or(now);
    return std::isnan(f) ? std::numeric_limits<double>::infinity() : f;
  };
  std::sort(items.begin(), items.end(), [&](const Item* a, const Item* b) {
    const Date fa = key(a);
    const Date fb = key(b);
    if (fa != fb) return fa < fb;
    return a->id < b->id;
  });
}

std::vector<Item> copies(const std::vector<const Item*>& items) {
  std::vector<Item> out;
  out.reserve(items.size());
  for (const Item* item : items) out.push_back(*item);
  return out;
}

}  // namespace

FlowMetrics::FlowMetrics(const Board& board, Date at, const Calendar& calendar)
    : now(at), epochStart(board.epochStart) {
  const Date epoch = epochStart.value_or(now);

  std::vector<const Item*> finishedItems;
  std::vector<const Item*> completedItems;
  for (const auto& [id, item] : board.items()) {
    if (item.stage != Stage::done) continue;
    if (item.startedAt && *item.startedAt >= epoch) finishedItems.push_back(&item);
    if (item.finishedAt && *item.finishedAt >= epoch) completedItems.push_back(&item);
  }
  sortByFinish(finishedItems, now);
  sortByFinish(completedItems, now);

  std::vector<double> cycles;
  cycles.reserve(finishedItems.size());
  for (const Item* item : finishedItems)
    if (item->startedAt && item->finishedAt)
      cycles.push_back(std::max(0.0, *item->finishedAt - *item->startedAt));
  cycleTimes = Percentiles<double>::make(std::move(cycles));

  // The sample window: 90 days ending today, never before the epoch's day.
  const Date today = calendar.startOfDay(now);
  const Date epochDay = calendar.startOfDay(epoch);
  const Date first = calendar_days::dayStartAdding(calendar, -(sampleDays - 1), today).value_or(today);
  const Date from = first >= epochDay ? first : epochDay;
  const bool partialFirstDay = from == epochDay && epoch > epochDay;

  // Day starts of the window plus the start of the day after the last one
  // (absent when the calendar cannot say); `completed` is sorted by finish,
  // so one merge walk counts each day.
  std::vector<Date> starts;
  std::optional<Date> end;
  for (Date d = from; d <= today;) {
    starts.push_back(d);
    end = calendar_days::nextDayStart(calendar, d);
    if (!end) break;
    d = *end;
  }
  dailyThroughput.reserve(starts.size());
  for (Date d : starts) dailyThroughput.push_back({d, 0});
  std::size_t day = 0;
  for (const Item* item : completedItems) {
    const Date f = *item->finishedAt;
    if (starts.empty() || !(f >= starts.front())) continue;
    if (end && f >= *end) break;
    while (day + 1 < starts.size() && f >= starts[day + 1]) ++day;
    // Without a known end of the last day, only its own moments count.
    if (!end && day + 1 == starts.size() && calendar.startOfDay(f) != starts[day]) continue;
    ++dailyThroughput[day].count;
  }
  for (const DailyCount& entry : dailyThroughput) {
    if (entry.day >= today) continue;
    if (partialFirstDay && entry.day == epochDay) continue;
    dailySamples.push_back(static_cast<int>(std::min<std::int64_t>(entry.count, INT32_MAX)));
  }

  // The stability window: 28 calendar days back from now, not before the epoch.
  Date since = calendar.addingDays(-stabilityDays, now).value_or(now);
  if (since < epoch) since = epoch;
  for (const auto& [id, item] : board.items())
    if (item.startedAt && *item.startedAt >= since) ++arrivals;
  for (const Item* item : completedItems)
    if (*item->finishedAt >= since) ++departures;

  finished = copies(finishedItems);
  completed = copies(completedItems);
}

bool FlowMetrics::isStable() const {
  const std::int64_t tolerance = departures < 10 ? 2 : departures / 5;
  return arrivals <= departures + tolerance;
}

AgeBand FlowMetrics::ageBand(const Item& item) const {
  const std::optional<double> age = item.age(now);
  if (!canJudgeAge() || !age || !cycleTimes) return AgeBand::unknown;
  if (*age <= cycleTimes->p50) return AgeBand::usual;
  if (*age <= cycleTimes->p85) return AgeBand::attention;
  return AgeBand::late;
}

}  // namespace ovra
