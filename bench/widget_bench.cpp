// The board widget's timeline on a workspace of about 20k journal events
// (goal: a warm getTimeline under 20 ms), and the same request cold, in a
// fresh process that reads and replays the whole journal, beside the cost
// of starting that process at all (floor).
//
// Warm: the graph cache holds the journal, so a request pays for checking
// the journal, building the board of the current scope and twelve entries.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "board/board.h"
#include "extension/ovra_timeline_provider.h"
#include "workspace/workspace.h"
#include "support/bench_support.h"

namespace ovra {
namespace {

constexpr char kGroup[] = "bench.widget";
constexpr std::size_t kEvents = 20000;

// The benchmark's own folder, made on first use and removed at exit.
const std::string& scratch() {
  static const bench::ScratchFolder folder;
  return folder.path();
}

// Finished tasks in batches until the journal holds about kEvents events,
// then a working board: three active, one waiting, twenty queued.
std::size_t buildWorkspace() {
  const std::string folder = scratch() + "/data/" + kGroup;
  std::filesystem::create_directories(folder);
  const Workspace workspace(folder);
  double at = 1.7e9;
  const auto batch = [&](int tasks, Stage stage) {
    workspace.perform([&](Board& board) {
      board.limits.active = 1000;
      board.limits.waiting = std::nullopt;
      std::vector<JournalEvent> events;
      for (int i = 0; i < tasks; ++i) {
        events.push_back(board.add("Task " + std::to_string(at), {}, std::nullopt, at));
        const UUID id = events.back().change.as<Change::Added>()->id;
        if (stage != Stage::queue) events.push_back(board.move(id, Stage::active, std::nullopt, at += 3600));
        if (stage == Stage::done || stage == Stage::waiting)
          events.push_back(board.move(id, stage, std::nullopt, at += 7200));
        at += 60;
      }
      return events;
    });
  };
  while (workspace.load().graph().events().size() + 100 < kEvents) batch(500, Stage::done);
  batch(3, Stage::active);
  batch(1, Stage::waiting);
  batch(20, Stage::queue);
  ::setenv("XDG_DATA_HOME", (scratch() + "/data").c_str(), 1);
  ::setenv("OVRA_APP_GROUP_ID", kGroup, 1);
  ::setenv("XDG_RUNTIME_DIR", scratch().c_str(), 1);
  return workspace.load().graph().events().size();
}

// The workspace, built once per process.
std::size_t workspaceEvents() {
  static const std::size_t events = buildWorkspace();
  return events;
}

std::size_t timelineEntries() {
  std::size_t entries = 0;
  OvraTimelineProvider().getTimeline(TimelineContext{WidgetFamily::systemLarge, false},
                                     [&](const Timeline<OvraEntry>& t) { entries = t.entries.size(); });
  return entries;
}

double seconds(const std::vector<std::string>& words) { return bench::secondsToRun(words); }

void BM_WarmTimeline(benchmark::State& state) {
  const std::size_t events = workspaceEvents();
  timelineEntries();  // fills the graph cache
  for (auto _ : state) benchmark::DoNotOptimize(timelineEntries());
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_WarmTimeline)->Unit(benchmark::kMillisecond);

void BM_ColdTimelineInFreshProcess(benchmark::State& state) {
  const std::size_t events = workspaceEvents();
  const std::string me = bench::selfPath();
  double floor = 0, cold = 0;
  for (auto _ : state) {
    const double f = seconds({me, "--floor"});
    const double c = seconds({me, "--timeline"});
    if (f < 0 || c < 0) {
      state.SkipWithError("a process failed");
      return;
    }
    floor += f;
    cold += c;
    state.SetIterationTime(c);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["events"] = static_cast<double>(events);
  state.counters["floor_ms"] = floor / n * 1e3;
  state.counters["cold_ms"] = cold / n * 1e3;
}
BENCHMARK(BM_ColdTimelineInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

int main(int argc, char** argv) {
  // Helper modes of the cold benchmark: a process that does nothing, and one
  // that asks for one timeline in the environment it was given.
  if (argc == 2 && std::strcmp(argv[1], "--floor") == 0) return 0;
  if (argc == 2 && std::strcmp(argv[1], "--timeline") == 0) return ovra::timelineEntries() == 12 ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
