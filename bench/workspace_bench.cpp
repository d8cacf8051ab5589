// Workspace: a load on a cache hit (with the upgrade and seed checks), a board
// action through perform() on a warm cache beside a bare locked append of one
// line with its flush, and the same action in a fresh process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/ovra_graph_board.h"
#include "journal/graph_store.h"
#include "model/markup.h"
#include "support/bench_support.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

using Scratch = bench::ScratchFolder;

// A workspace folder whose journal holds the fresh workspace and then tasks on
// the main board, each created (node and edge), started and finished, until
// the journal holds `count` events. Made once per count.
const std::string& workspaceWith(int count) {
  static std::map<int, Scratch> folders;
  auto found = folders.find(count);
  if (found != folders.end()) return found->second.path();
  const std::string& folder = folders[count].path();
  Graph graph = Markup::fresh(1'600'000'000);
  std::vector<GraphEvent> events(graph.events().begin(), graph.events().end());
  double at = 1'600'000'000;
  for (int task = 0; static_cast<int>(events.size()) < count; ++task) {
    const GraphID id(UUID::random());
    at += 60;
    JSONObject values{{"title", JSONValue("Task " + std::to_string(task))},
                      {"stage", JSONValue("queue")}};
    events.emplace_back(at, GraphChange::nodeCreated(id, "type:task", values));
    events.emplace_back(at,
                        GraphChange::edgeCreated(GraphID(UUID::random()), "rel:board.tasks.task",
                                                 Markup::mainBoard, id, JSONObject()));
    events.emplace_back(at + 10,
                        GraphChange::nodePatched(id, JSONObject{{"stage", JSONValue("active")}}));
    events.emplace_back(at + 20,
                        GraphChange::nodePatched(id, JSONObject{{"stage", JSONValue("done")}}));
  }
  events.erase(events.begin() + count, events.end());
  GraphStore(folder).create(events);
  return folder;
}

void addOne(const Workspace& workspace) {
  workspace.perform([](Board& board) {
    return std::vector<JournalEvent>{board.add("Benchmark task", {}, std::nullopt, 1'700'000'000)};
  });
}

void BM_LoadCacheHit(benchmark::State& state) {
  const Workspace workspace(workspaceWith(static_cast<int>(state.range(0))));
  (void)workspace.load();  // warms the cache
  for (auto _ : state) benchmark::DoNotOptimize(workspace.load());
}
BENCHMARK(BM_LoadCacheHit)->Arg(200000)->Unit(benchmark::kMillisecond);

// The part of a cached load that is the upgrade and seed computation.
void BM_UpgradeAndSeedCheck(benchmark::State& state) {
  const Graph graph = Workspace(workspaceWith(static_cast<int>(state.range(0)))).load().graph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Markup::upgrade(graph));
    benchmark::DoNotOptimize(Markup::seed(graph));
  }
}
BENCHMARK(BM_UpgradeAndSeedCheck)->Arg(200000)->Unit(benchmark::kMillisecond);

// perform(add) on a warm cache: lock, load (tail refresh), board of the
// scope, translation, validated batch, one append with its flush, focus.
void BM_PerformAdd(benchmark::State& state) {
  const Workspace workspace(workspaceWith(static_cast<int>(state.range(0))));
  addOne(workspace);
  for (auto _ : state) addOne(workspace);
}
BENCHMARK(BM_PerformAdd)->Arg(100000)->Unit(benchmark::kMillisecond);

// The part of perform(add) that is building the board of the scope.
void BM_ScopeBoard(benchmark::State& state) {
  const OvraGraph graph = Workspace(workspaceWith(static_cast<int>(state.range(0)))).load();
  for (auto _ : state) benchmark::DoNotOptimize(graph.board(Markup::mainBoard));
}
BENCHMARK(BM_ScopeBoard)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor beside it: a bare locked append of one line with its flush.
void BM_LockedAppendOneLine(benchmark::State& state) {
  const GraphStore store(workspaceWith(static_cast<int>(state.range(0))));
  const std::vector<GraphEvent> line = {GraphEvent(
      1'700'000'000, GraphChange::nodePatched(Markup::root, JSONObject{{"x", JSONValue(1.0)}}))};
  for (auto _ : state) store.append(line);
}
BENCHMARK(BM_LockedAppendOneLine)->Arg(100000)->Unit(benchmark::kMillisecond);

// perform(add) in a fresh process (spawned anew each time: cold cache, so its
// full read of the journal is included).
void BM_PerformAddFreshProcess(benchmark::State& state) {
  const std::string& folder = workspaceWith(static_cast<int>(state.range(0)));
  const std::string self = bench::selfPath();
  for (auto _ : state) {
    if (bench::secondsToRun({self, "--perform-add-in", folder}) < 0) {
      state.SkipWithError("child failed");
      break;
    }
  }
}
BENCHMARK(BM_PerformAddFreshProcess)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ovra

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--perform-add-in") == 0) {
    try {
      ovra::addOne(ovra::Workspace(argv[2]));
      return 0;
    } catch (...) {
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
