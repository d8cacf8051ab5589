// Window occurrences over ten years in Europe/Berlin (3653 days, two clock
// changes a year): the four built-in templates planned into a fresh
// workspace (a daily window, a Mon/Wed/Fri window, a weekday window and a
// vacation that replaces the weekdays), and one window of a schedule that
// runs every second week from an anchor. Each figure is reported with the
// number of occurrences found (occurrences) and the time per day walked
// (per_day counter).
//
// Interval slots: two lists of 10,000 one-hour intervals, a minus b, where b
// is a's list shifted by half an hour, once sorted alike and once shuffled
// (the result is the same 10,000 half hours either way).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "model/markup.h"
#include "model/ovra_graph.h"
#include "zones/schedule_book.h"
#include "zones/schedule_planning.h"
#include "zones/zone_slots.h"

namespace ovra {
namespace {

constexpr Date kStart = 1735686000;  // 2025-01-01 00:00 in Berlin
constexpr double kDays = 3653;

OvraGraph planned(const std::vector<ScheduleSpec>& specs) {
  OvraGraph graph(Markup::fresh(0));
  graph.perform({GraphChange::nodeCreated(GraphID("site"), GraphID("type:project"),
                                          JSONObject{{"title", std::string(ScheduleSpec::siteProjectTitle)}, {"status", "active"}})},
                1);
  for (const ScheduleSpec& spec : specs) graph.perform(scheduleChanges(graph, spec, Markup::mainSpace).changes, 2);
  return graph;
}

void run(benchmark::State& state, const ScheduleBook& book, const std::optional<ScheduleBook::ZoneSet>& zones) {
  const Calendar berlin(*TimeZone::named("Europe/Berlin"), 2);
  const DateInterval years{kStart, kDays * 86400};
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<ZoneOccurrence> all = book.occurrences(years, berlin, zones);
    found = all.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["occurrences"] = static_cast<double>(found);
  state.counters["per_day"] = benchmark::Counter(kDays * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TemplatesOverTenYears(benchmark::State& state) {
  ScheduleBook book(planned(ScheduleSpec::templates()), Rhythm::standard());
  run(state, book, std::nullopt);
}
BENCHMARK(BM_TemplatesOverTenYears)->Unit(benchmark::kMillisecond);

void BM_FortnightlyWindowOverTenYears(benchmark::State& state) {
  ScheduleSpec spec{.title = "Через неделю",
                    .recurrence = {.weekdays = {Weekday::tue}, .everyWeeks = 2, .anchor = "2025-01-07"},
                    .zones = {ZoneSpec{.title = "Ночь", .start = *ClockTime::parse("22:00"),
                                       .end = *ClockTime::parse("06:00")}}};
  OvraGraph graph = planned({spec});
  ScheduleBook book(graph, std::nullopt);
  run(state, book, ScheduleBook::ZoneSet{book.zones().front().id});
}
BENCHMARK(BM_FortnightlyWindowOverTenYears)->Unit(benchmark::kMillisecond);

// 10,000 one-hour intervals two hours apart from `offset` on.
std::vector<DateInterval> hourly(double offset) {
  std::vector<DateInterval> list;
  for (int i = 0; i < 10000; ++i) list.push_back(DateInterval{kStart + offset + i * 7200.0, 3600});
  return list;
}

void subtract(benchmark::State& state, bool shuffled) {
  const std::vector<DateInterval> a = hourly(0);
  std::vector<DateInterval> b = hourly(1800);
  if (shuffled) std::shuffle(b.begin(), b.end(), std::mt19937(7));
  std::size_t pieces = 0;
  for (auto _ : state) {
    std::vector<DateInterval> rest = ZoneSlots::subtract(a, b);
    pieces = rest.size();
    benchmark::DoNotOptimize(rest);
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_SubtractSortedAlike10k(benchmark::State& state) { subtract(state, false); }
BENCHMARK(BM_SubtractSortedAlike10k)->Unit(benchmark::kMillisecond);

void BM_SubtractShuffled10k(benchmark::State& state) { subtract(state, true); }
BENCHMARK(BM_SubtractShuffled10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
