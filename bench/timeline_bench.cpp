// The timeline agenda at the size of a large scope: 5000 tasks (a tenth of
// them done, the open ones with plans, forecasts or nothing) and about 5000
// dependencies, some of them closing cycles, arranged in one row and in ten
// rows (goal under 20 ms). The goal is reported beside each figure (goal_ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/seeded_generator.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "timeline/timeline_agenda.h"

namespace ovra {
namespace {

constexpr double kDay = 86400;
constexpr double kNow = 1774864800;  // 2026-03-30 10:00 UTC

TimelineTask taskOf(std::uint32_t n, SeededGenerator& g) {
  TimelineTask task;
  task.id = GraphID("task-" + std::to_string(n));
  task.title = "Task";
  std::uint64_t fate = g.next(10);
  task.stage = fate == 0 ? Stage::done : fate == 1 ? Stage::active : Stage::queue;
  double start = kNow + static_cast<double>(g.next(90)) * kDay;
  if (fate < 6) {
    task.plan = DateInterval{start, kDay};
  } else if (fate < 9) {
    task.forecast = TimelineForecast(start, start + kDay, start + 2 * kDay, false, n);
  }
  return task;
}

std::vector<TimelineRow> rowsOf(std::uint32_t tasks, std::uint32_t rows, SeededGenerator& g) {
  std::vector<TimelineRow> out(rows);
  for (std::uint32_t r = 0; r < rows; ++r)
    out[r].key = TimelineRow::Key::group(GraphID(std::to_string(r)));
  for (std::uint32_t n = 0; n < tasks; ++n) {
    TimelineTask task = taskOf(n, g);
    TimelineRow& row = out[n % rows];
    if (task.stage == Stage::done) {
      row.milestones.push_back({task.id.rawValue() + "#done", task.id,
                                TimelineMilestone::Kind::done,
                                kNow - static_cast<double>(g.next(30)) * kDay, "Task"});
    }
    (task.plan || task.forecast ? row.tasks : row.pending).push_back(std::move(task));
  }
  return out;
}

// Mostly backward edges (a later task waits for an earlier one), one in
// twenty forward, so some close cycles.
std::vector<TimelineDependency> dependenciesOf(std::uint32_t tasks, SeededGenerator& g) {
  std::vector<TimelineDependency> out;
  for (std::uint32_t n = 1; n < tasks; ++n) {
    std::uint32_t other = static_cast<std::uint32_t>(g.next(tasks));
    bool forward = g.next(20) == 0;
    if (!forward && other >= n) other = static_cast<std::uint32_t>(g.next(n));
    GraphID waiting("task-" + std::to_string(n));
    GraphID blocker("task-" + std::to_string(other));
    out.push_back({TimelineDependency::edgeID(waiting, blocker), waiting, blocker, false});
  }
  return out;
}

TimelineModel modelOf(std::uint32_t tasks, std::uint32_t rows) {
  SeededGenerator g(11);
  std::vector<TimelineRow> built = rowsOf(tasks, rows, g);
  std::vector<TimelineDependency> dependencies = dependenciesOf(tasks, g);
  TimelineQuery query(GraphID("workspace"), DateInterval{kNow - 30 * kDay, 120 * kDay},
                      TimelineGrouping::project, std::nullopt, TimelineScale::week, kNow,
                      Calendar(TimeZone::utc()), 1000, 1, Rhythm{});
  return TimelineModel{query, std::move(built), std::move(dependencies), {}, {}, {}, false};
}

void BM_AgendaOf5kTasks(benchmark::State& state) {
  const TimelineModel model = modelOf(5000, static_cast<std::uint32_t>(state.range(0)));
  const TimelineAgenda::Options options{false, {}};
  std::size_t shown = 0;
  for (auto _ : state) {
    TimelineAgenda::Result result = TimelineAgenda::arrange(model, options);
    shown = 0;
    for (const TimelineRow& row : result.rows) shown += row.tasks.size();
    benchmark::DoNotOptimize(result.statuses.size());
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
  state.counters["shown"] = static_cast<double>(shown);
  state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_AgendaOf5kTasks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
