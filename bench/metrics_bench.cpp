// Flow metrics, forecasts and cumulative flow at the sizes the widget and the
// main application meet: the twelve FlowMetrics of one widget timeline on a
// board of 10k tasks (goal under 10 ms), a ForecastRuns table for counts
// 1...200 with 10k trials (goal under 30 ms; the sparse-samples worst case,
// where every future runs to the horizon, is reported beside it), and the
// cumulative flow of 365 days of 100k events (goal under 50 ms).
// The goal of each figure is reported beside it (goal_ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/cumulative_flow.h"
#include "board/flow_metrics.h"
#include "board/forecast.h"
#include "board/journal_event.h"
#include "board/seeded_generator.h"
#include "model/change.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

constexpr double kDay = 86400;
constexpr double kNow = 1774864800;  // 2026-03-30 10:00 UTC

UUID idOf(std::uint32_t n) {
  UUID::Bytes bytes{};
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  bytes[0] = 0x42;
  return UUID(bytes);
}

// `tasks` tasks added over `days` days before kNow; most of them pass through
// active (some waiting) to done, the rest stay queued or in progress.
std::vector<JournalEvent> journal(std::uint32_t tasks, double days) {
  std::vector<JournalEvent> events;
  events.reserve(tasks * 4);
  SeededGenerator g(7);
  const double start = kNow - days * kDay;
  const double step = days * kDay / tasks;
  for (std::uint32_t i = 0; i < tasks; ++i) {
    const UUID id = idOf(i);
    const double added = start + i * step;
    events.emplace_back(added, Change::Added{id, "Task", std::nullopt, std::nullopt});
    const std::uint64_t fate = g.next(10);
    if (fate < 2) continue;  // stays queued
    const double started = added + static_cast<double>(g.next(3 * 86400));
    events.emplace_back(started, Change::Moved{id, Stage::active, std::nullopt});
    if (fate == 2) continue;  // stays active
    if (fate == 3) {
      events.emplace_back(started + 3600, Change::Moved{id, Stage::waiting, std::nullopt});
      continue;
    }
    const double finished = started + static_cast<double>(g.next(10 * 86400));
    if (finished < kNow) events.emplace_back(finished, Change::Moved{id, Stage::done, std::nullopt});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const JournalEvent& a, const JournalEvent& b) { return a.at < b.at; });
  return events;
}

void reportGoal(benchmark::State& state, double milliseconds) { state.counters["goal_ms"] = milliseconds; }

Board boardOf(const std::vector<JournalEvent>& events) {
  Board board;
  for (const JournalEvent& e : events) board.apply(e);
  return board;
}

// The widget's way: the first entry from the board, the other eleven from it
// at their moments, sharing its task lists.
void BM_TwelveFlowMetricsOn10kTasks(benchmark::State& state) {
  const Board board = boardOf(journal(10000, 120));
  const Calendar calendar(*TimeZone::named("Europe/Berlin"));
  std::size_t finished = 0;
  for (auto _ : state) {
    const FlowMetrics first(board, kNow, calendar);
    for (int entry = 1; entry < 12; ++entry) {
      const FlowMetrics m = first.at(kNow + entry * 1800.0, calendar);
      benchmark::DoNotOptimize(m.dailySamples().data());
    }
    finished = first.finished().size();
  }
  state.counters["finished"] = static_cast<double>(finished);
  reportGoal(state, 10);
}
BENCHMARK(BM_TwelveFlowMetricsOn10kTasks)->Unit(benchmark::kMillisecond);

// Twelve computations from the board, each copying the task lists.
void BM_TwelveSeparateFlowMetricsOn10kTasks(benchmark::State& state) {
  const Board board = boardOf(journal(10000, 120));
  const Calendar calendar(*TimeZone::named("Europe/Berlin"));
  for (auto _ : state) {
    for (int entry = 0; entry < 12; ++entry) {
      const FlowMetrics m(board, kNow + entry * 1800.0, calendar);
      benchmark::DoNotOptimize(m.cycleTimes());
    }
  }
  reportGoal(state, 10);
}
BENCHMARK(BM_TwelveSeparateFlowMetricsOn10kTasks)->Unit(benchmark::kMillisecond);

std::vector<std::int64_t> countsUpTo(std::int64_t n) {
  std::vector<std::int64_t> counts;
  for (std::int64_t c = 1; c <= n; ++c) counts.push_back(c);
  return counts;
}

void BM_ForecastRunsCounts200Trials10k(benchmark::State& state) {
  // The daily samples of a board that finishes about two tasks a day: a
  // future needs some 100 days to reach 200.
  const FlowMetrics metrics(boardOf(journal(300, 120)), kNow, Calendar(TimeZone::utc()));
  const std::vector<int>& samples = metrics.dailySamples();
  const std::vector<std::int64_t> counts = countsUpTo(200);
  double mean = 0;
  for (int s : samples) mean += s;
  for (auto _ : state) {
    SeededGenerator g(1);
    auto runs = ForecastRuns::make(counts, samples, Forecast::defaultTrials, g);
    benchmark::DoNotOptimize(runs);
  }
  state.counters["mean_sample"] = mean / static_cast<double>(samples.size());
  reportGoal(state, 30);
}
BENCHMARK(BM_ForecastRunsCounts200Trials10k)->Unit(benchmark::kMillisecond);

void BM_ForecastRunsSparseSamplesWorstCase(benchmark::State& state) {
  // One task in 89 days: no future reaches 200 within the horizon, so every
  // one of the 10k futures draws 3650 days.
  std::vector<int> samples(89, 0);
  samples[40] = 1;
  const std::vector<std::int64_t> counts = countsUpTo(200);
  for (auto _ : state) {
    SeededGenerator g(1);
    auto runs = ForecastRuns::make(counts, samples, Forecast::defaultTrials, g);
    benchmark::DoNotOptimize(runs);
  }
  state.counters["draws"] = 3650.0 * Forecast::defaultTrials;
  reportGoal(state, 30);
}
BENCHMARK(BM_ForecastRunsSparseSamplesWorstCase)->Unit(benchmark::kMillisecond);

std::vector<JournalEvent> yearOf100kEvents() {
  std::vector<JournalEvent> events = journal(30000, 365);
  // Pad with notes to exactly 100k events, spread over the same year.
  for (std::size_t i = events.size(); i < 100000; ++i)
    events.emplace_back(kNow - 365 * kDay + static_cast<double>(i) * (365 * kDay / 100000), Change::Noted{"n"});
  std::stable_sort(events.begin(), events.end(),
                   [](const JournalEvent& a, const JournalEvent& b) { return a.at < b.at; });
  return events;
}

// The floor of the cumulative flow: replaying the same events on a board.
void BM_ReplayOf100kEvents(benchmark::State& state) {
  const std::vector<JournalEvent> events = yearOf100kEvents();
  for (auto _ : state) {
    Board board = boardOf(events);
    benchmark::DoNotOptimize(board.items().size());
  }
}
BENCHMARK(BM_ReplayOf100kEvents)->Unit(benchmark::kMillisecond);

void BM_CumulativeFlow365DaysOf100kEvents(benchmark::State& state) {
  const std::vector<JournalEvent> events = yearOf100kEvents();
  const Calendar calendar(*TimeZone::named("Europe/Berlin"));
  for (auto _ : state) {
    auto points = CumulativeFlow::points(events, kNow, 365, calendar);
    benchmark::DoNotOptimize(points);
  }
  state.counters["events"] = static_cast<double>(events.size());
  reportGoal(state, 50);
}
BENCHMARK(BM_CumulativeFlow365DaysOf100kEvents)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
