// Window instances and budgets of a workspace with 300 window-bound tasks
// (UTC, weeks from Monday): three windows of one schedule (daily 09-10,
// weekdays 10-12, Mon/Wed/Fri 07-09), the tasks bound in turn once, at each
// occurrence and twice a week, every tenth with a done fact per day of its
// first week. Instances are listed over a week, a month and a year, with and
// without a prepared book, and suggested over a month; budgets sum the daily
// shares of a project's budget window over 730 days. Each figure reports what it found
// (instances, days) beside the time.
#include <benchmark/benchmark.h>

#include "board/rhythm.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zones/day_key.h"
#include "zones/schedule_book.h"
#include "zones/schedule_planning.h"
#include "zones/zone_binding.h"
#include "zones/zone_budgets.h"
#include "zones/zone_facts.h"
#include "zones/zone_instances.h"
#include "zones/zone_suggestions.h"

namespace ovra {
namespace {

constexpr Date kMonday = 1704067200;  // 2024-01-01T00:00:00Z, a Monday
constexpr double kDay = 86400;
constexpr int kTasks = 300;

// Shared by the fixture and the benchmarks, so the day keys written with the done facts and the
// days walked while timing come from the same calendar.
Calendar utcMonday() { return Calendar(TimeZone::utc(), 2, 4); }

// The parse result is dereferenced unchecked, so the text must be a valid clock time, as the
// literals below are.
ClockTime clock(const char* text) { return *ClockTime::parse(text); }

// The schedule with its three windows and a project the weekday window budgets.
std::vector<GraphID> planSchedule(OvraGraph& graph) {
  // The project goes in before the schedule is planned, because the Deep window names it by its
  // title "Site" and scheduleChanges works from the graph it is given. The budget benchmark later
  // finds the same project by its id "site".
  graph.perform({GraphChange::nodeCreated(GraphID("site"), Meta::typeID("project"),
                                          JSONObject{{"title", "Site"}, {"status", "active"}}),
                 GraphChange::edgeCreated(GraphID("e:site"), Meta::relationID("space", "projects", "project"),
                                          Markup::mainSpace, GraphID("site"), {})},
                kMonday);
  Recurrence weekdays;
  weekdays.weekdays = {Weekday::mon, Weekday::tue, Weekday::wed, Weekday::thu, Weekday::fri};
  Recurrence monWedFri;
  monWedFri.weekdays = {Weekday::mon, Weekday::wed, Weekday::fri};
  // The windows touch but do not overlap: on a Monday they run back to back, 07-09, 09-10 and
  // 10-12. A full week has 7 Daily, 5 Deep and 3 Sport occurrences, 15 in all.
  const ScheduleSpec spec{.title = "Week",
                          .zones = {ZoneSpec{.title = "Daily", .start = clock("09:00"), .end = clock("10:00")},
                                    ZoneSpec{.title = "Deep", .start = clock("10:00"), .end = clock("12:00"),
                                             .recurrence = weekdays, .budget = {"Site"}},
                                    ZoneSpec{.title = "Sport", .start = clock("07:00"), .end = clock("09:00"),
                                             .recurrence = monWedFri}}};
  graph.perform(scheduleChanges(graph, spec, Markup::mainSpace).changes, kMonday);
  std::vector<GraphID> windows;
  // The ids are read back from a book built over the updated graph, and their order is the book's,
  // which decides the window each task gets.
  for (const Zone& zone : ScheduleBook(graph, std::nullopt).zones()) windows.push_back(zone.id);
  return windows;
}

OvraGraph workspace() {
  OvraGraph graph(Markup::fresh(0));
  const std::vector<GraphID> windows = planSchedule(graph);
  const Calendar calendar = utcMonday();
  // Both this array and the window list are indexed by n modulo their size. With three windows the
  // two step together, so each window gets 100 tasks of a single repeat mode.
  const ZoneRepeat modes[] = {ZoneRepeat::once, ZoneRepeat::each, ZoneRepeat::weekly};
  for (int n = 0; n < kTasks; ++n) {
    const GraphID task = GraphID::make();
    graph.perform({GraphChange::nodeCreated(task, Meta::typeID("task"),
                                            JSONObject{{"title", "Task " + std::to_string(n)}, {"stage", "queue"}}),
                   GraphChange::edgeCreated(GraphID::make(), Meta::relationID("board", "tasks", "task"),
                                            Markup::mainBoard, task, {})},
                  kMonday);
    const GraphID& window = windows[static_cast<std::size_t>(n) % windows.size()];
    // Binding is computed from the graph, so it is a separate step after the one that creates the
    // task. The 2 is the twice-a-week count.
    graph.perform(bindZone(graph, task, window, 30, modes[n % 3], 2, kMonday), kMonday);
    // Tasks 0, 10, ..., 290 pass, 30 in all. As 0, 10 and 20 leave 0, 1 and 2 modulo 3, the done
    // facts cover each repeat mode equally, 210 facts in total.
    if (n % 10 != 0) continue;
    for (int day = 0; day < 7; ++day) {
      // UTC days have a constant 86400 seconds, so this stays at midnight: day 3 gives 1704326400,
      // the start of 2024-01-04, and its completion is stamped at noon.
      const Date on = kMonday + day * kDay;
      graph.perform(completeInstance(graph, task, DayKey::string(on, calendar), on + 12 * 3600), on);
    }
  }
  return graph;
}

// Built on the first call and then reused by each benchmark, so it must stay unchanged. Callers
// fetch it before their loop, which keeps the set-up out of the measured time.
const OvraGraph& shared() {
  static const OvraGraph graph = workspace();
  return graph;
}

void listInstances(benchmark::State& state, double days, bool prepared) {
  const OvraGraph& graph = shared();
  const Calendar calendar = utcMonday();
  const DateInterval span{kMonday, days * kDay};
  // The midpoint puts half of the span in the past. For 7 days it is 3.5 days in, Thursday noon,
  // so the done facts of the first week fall on both sides of it.
  const Date now = kMonday + days / 2 * kDay;
  // Made before the loop, so the cost of preparing the book is not part of the timing.
  const std::optional<ScheduleBook> book =
      prepared ? std::optional<ScheduleBook>(ScheduleBook(graph, std::nullopt)) : std::nullopt;
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<ZoneInstance> all = zoneInstances(graph, span, now, book, calendar);
    found = all.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["instances"] = static_cast<double>(found);
}

void BM_InstancesOverAWeek(benchmark::State& state) { listInstances(state, 7, false); }
BENCHMARK(BM_InstancesOverAWeek)->Unit(benchmark::kMillisecond);

void BM_InstancesOverAMonth(benchmark::State& state) { listInstances(state, 31, false); }
BENCHMARK(BM_InstancesOverAMonth)->Unit(benchmark::kMillisecond);

void BM_InstancesOverAMonthWithBook(benchmark::State& state) { listInstances(state, 31, true); }
BENCHMARK(BM_InstancesOverAMonthWithBook)->Unit(benchmark::kMillisecond);

// 2024 is a leap year, so 366 days cover it exactly.
void BM_InstancesOverAYear(benchmark::State& state) { listInstances(state, 366, false); }
BENCHMARK(BM_InstancesOverAYear)->Unit(benchmark::kMillisecond);

void BM_SuggestionsOverAMonth(benchmark::State& state) {
  const OvraGraph& graph = shared();
  const Calendar calendar = utcMonday();
  const DateInterval span{kMonday, 31 * kDay};
  std::size_t found = 0;
  for (auto _ : state) {
    // Takes the start of the span where listInstances takes its midpoint, and no prepared book.
    std::vector<ZoneSuggestion> all = zoneSuggestions(graph, span, kMonday, std::nullopt, calendar);
    found = all.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["suggestions"] = static_cast<double>(found);
}
BENCHMARK(BM_SuggestionsOverAMonth)->Unit(benchmark::kMillisecond);

void BM_BudgetsOver730Days(benchmark::State& state) {
  const OvraGraph& graph = shared();
  const Calendar calendar = utcMonday();
  double total = 0;
  for (auto _ : state) {
    // Constructed inside the loop on purpose of measurement: each iteration pays for the budgets
    // and the window lookup as well as the sums.
    const ZoneBudgets budgets(graph, Rhythm::standard(), calendar);
    const std::vector<GraphID> deep = budgets.zonesBudgeting(GraphID("site"));
    const std::vector<double> sums = budgets.cumulative(kMonday, 730, ZoneBudgets::ZoneSet(deep.begin(), deep.end()));
    benchmark::DoNotOptimize(sums.data());
    // The sums are running totals, so the last one covers the whole stretch.
    total = sums.back();
  }
  state.counters["days"] = 730;
  state.counters["capacity_days"] = total;
}
BENCHMARK(BM_BudgetsOver730Days)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
