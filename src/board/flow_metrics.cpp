#include "board/flow_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/board.h"
#include "board/calendar_days.h"

namespace ovra {

namespace {

// A task with its sort key, so that sorting never reaches into the tasks.
struct Keyed {
  Date key;
  UUID id;
  const Item* item;
};

// A sort key with NaN last, so that the order stays strict whatever a journal
// carried.
Date sortKey(Date date) { return std::isnan(date) ? std::numeric_limits<double>::infinity() : date; }

// Ascending by key, ties by UUID; then the tasks copied in that order.
std::vector<Item> sortedCopies(std::vector<Keyed>& list) {
  std::sort(list.begin(), list.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.id < b.id;
  });
  std::vector<Item> out;
  out.reserve(list.size());
  for (const Keyed& k : list) out.push_back(*k.item);
  return out;
}

// How many of the ascending `moments` are at or after `since`.
std::int64_t countSince(const std::vector<Date>& moments, Date since) {
  return moments.end() - std::lower_bound(moments.begin(), moments.end(), since);
}

}  // namespace

std::shared_ptr<const FlowMetrics::Shared> FlowMetrics::share(const Board& board, Date now) {
  auto shared = std::make_shared<Shared>();
  shared->epochStart = board.epochStart;
  const Date epoch = board.epochStart.value_or(now);
  if (const std::optional<Board::Cut>& cut = board.cut()) {
    if (cut->finished) {
      shared->finishedCount = cut->finished->count;
      shared->cycleTimes = cut->finished->cycleTimes.percentiles();
    }
    return shared;
  }

  // One walk over the tasks.
  std::vector<Keyed> finished;
  std::vector<Keyed> completed;
  for (const auto& [id, item] : board.items()) {
    if (item.startedAt && !std::isnan(*item.startedAt)) shared->starts.push_back(*item.startedAt);
    if (item.stage != Stage::done) continue;
    const Date key = sortKey(item.finishedAt.value_or(now));
    if (finishedWithin(item, epoch)) finished.push_back({key, id, &item});
    if (item.finishedAt && *item.finishedAt >= epoch) completed.push_back({key, id, &item});
  }
  std::sort(shared->starts.begin(), shared->starts.end());
  shared->finished = sortedCopies(finished);
  shared->completed = sortedCopies(completed);

  shared->finishedCount = static_cast<std::int64_t>(shared->finished.size());
  std::vector<double> cycles;
  cycles.reserve(shared->finished.size());
  for (const Item& item : shared->finished)
    if (std::optional<double> cycle = item.cycleTime()) cycles.push_back(*cycle);
  shared->cycleTimes = Percentiles<double>::make(std::move(cycles));

  shared->finishes.reserve(shared->completed.size());
  for (const Item& item : shared->completed) shared->finishes.push_back(sortKey(*item.finishedAt));
  return shared;
}

FlowMetrics::FlowMetrics(const Board& board, Date now, const Calendar& calendar)
    : FlowMetrics(share(board, now), now, calendar, nullptr) {}

FlowMetrics FlowMetrics::at(Date now, const Calendar& calendar) const {
  return FlowMetrics(shared_, now, calendar, this);
}

FlowMetrics::FlowMetrics(std::shared_ptr<const Shared> shared, Date now, const Calendar& calendar,
                         const FlowMetrics* previous)
    : shared_(std::move(shared)), now_(now), calendar_(calendar), today_(calendar.startOfDay(now)) {
  const Date epoch = shared_->epochStart.value_or(now_);
  const Date today = today_;
  const Date epochDay = calendar.startOfDay(epoch);

  // The day starts of the sample window (90 days ending today, never before
  // the epoch's day) and the start of the day after the last one. Metrics of
  // the same day (a timeline's entries) share them; the epoch is the same
  // unless there is none, and then the window is today alone.
  if (previous != nullptr && previous->today_ == today && previous->calendar_ == calendar &&
      shared_->epochStart) {
    dailyThroughput_ = previous->dailyThroughput_;
    for (DailyCount& entry : dailyThroughput_) entry.count = 0;
    end_ = previous->end_;
  } else {
    const Date first = calendar_days::dayStartAdding(calendar, -(sampleDays - 1), today).value_or(today);
    const Date from = first >= epochDay ? first : epochDay;
    for (Date d = from; d <= today;) {
      dailyThroughput_.push_back({d, 0});
      end_ = calendar_days::nextDayStart(calendar, d);
      if (!end_) break;
      d = *end_;
    }
  }
  const Date from = dailyThroughput_.empty() ? today : dailyThroughput_.front().day;
  const bool partialFirstDay = from == epochDay && epoch > epochDay;
  const std::optional<Date>& end = end_;

  // The finish moments are sorted, so one merge walk counts each day.
  const std::vector<Date>& finishes = shared_->finishes;
  std::size_t day = 0;
  for (auto f = std::lower_bound(finishes.begin(), finishes.end(), from); f != finishes.end(); ++f) {
    if (dailyThroughput_.empty() || (end && *f >= *end)) break;
    while (day + 1 < dailyThroughput_.size() && *f >= dailyThroughput_[day + 1].day) ++day;
    // Without a known end of the last day only its own moments count.
    if (!end && day + 1 == dailyThroughput_.size() && calendar.startOfDay(*f) != dailyThroughput_[day].day)
      continue;
    ++dailyThroughput_[day].count;
  }
  for (const DailyCount& entry : dailyThroughput_) {
    if (entry.day >= today) continue;
    if (partialFirstDay && entry.day == epochDay) continue;
    dailySamples_.push_back(static_cast<int>(std::min<std::int64_t>(entry.count, INT32_MAX)));
  }

  // The stability window: 28 calendar days back from now, not before the epoch.
  Date since = calendar.addingDays(-stabilityDays, now_).value_or(now_);
  if (since < epoch) since = epoch;
  arrivals_ = countSince(shared_->starts, since);
  departures_ = countSince(finishes, since);
}

bool FlowMetrics::finishedWithin(const Item& item, Date epoch) {
  return item.stage == Stage::done && item.startedAt && *item.startedAt >= epoch;
}

bool FlowMetrics::isStable(std::int64_t arrivals, std::int64_t departures) {
  const std::int64_t tolerance = departures < 10 ? 2 : departures / 5;
  return arrivals <= departures + tolerance;
}

AgeBand FlowMetrics::ageBand(const Item& item) const {
  const std::optional<double> age = item.age(now_);
  if (!canJudgeAge() || !age || !cycleTimes()) return AgeBand::unknown;
  if (*age <= cycleTimes()->p50) return AgeBand::usual;
  if (*age <= cycleTimes()->p85) return AgeBand::attention;
  return AgeBand::late;
}

}  // namespace ovra
