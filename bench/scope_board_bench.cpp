// The board of a scope rebuilt from a large history: the whole workspace of
// 12 boards in 3 spaces, one task per 10 graph events (20k tasks for 200k
// events). Goal: under 40 ms at 200k events, linear in events (the Complexity
// rows); with one task in four leaving its board at a moment of its own
// (5k pending removals at 200k events) within 1.5x of the plain history (the
// counter "ratio" of BM_PendingRemovalRatio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/ovra_graph_board.h"
#include "graph/graph.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/task_date.h"

namespace ovra {
namespace {

constexpr Date kStart = 1'700'000'000;

GraphID taskID(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012d", n, n);
  return GraphID(std::string(text));
}

// The workspace graph: fresh markup, 12 boards, and per task ten events:
// created, put on its board, started, described, ranked, finished, commented
// (node and edge), renamed, kept (or, with `leaving`, every fourth task taken
// off its board instead). Every event has a moment of its own.
Graph workspace(int tasks, bool leaving) {
  Graph graph = Markup::fresh(kStart);
  std::vector<GraphEvent> events;
  Date at = kStart + 1;
  auto add = [&](GraphChange change) { events.emplace_back(at += 1.001, std::move(change)); };
  std::vector<GraphID> boards;
  for (int s = 0; s < 3; ++s) {
    GraphID space = s == 0 ? Markup::mainSpace : GraphID("space:s" + std::to_string(s));
    if (s > 0) {
      add(GraphChange::nodeCreated(space, Meta::typeID("space"), JSONObject{{"title", JSONValue("Space")}}));
      add(GraphChange::edgeCreated(GraphID("e:" + space.rawValue()), Meta::relationID("workspace", "spaces", "space"),
                                   Markup::root, space, {}));
    }
    for (int b = 0; b < 4; ++b) {
      GraphID board = s == 0 && b == 0 ? Markup::mainBoard : GraphID("board" + std::to_string(s * 4 + b));
      if (board != Markup::mainBoard) {
        add(GraphChange::nodeCreated(board, Meta::typeID("board"), JSONObject{{"title", JSONValue("Board")}}));
        add(GraphChange::edgeCreated(GraphID("e:" + board.rawValue()), Meta::relationID("space", "boards", "board"),
                                     space, board, {}));
      }
      boards.push_back(board);
    }
  }
  const GraphID task = Meta::typeID("task");
  const GraphID holds = Meta::relationID("board", "tasks", "task");
  const GraphID comments = Meta::relationID("task", "comments", "comment");
  for (int i = 0; i < tasks; ++i) {
    GraphID id = taskID(i);
    GraphID membership(std::string("m").append(std::to_string(i)));
    add(GraphChange::nodeCreated(id, task, JSONObject{{"title", JSONValue("Task " + std::to_string(i))},
                                                      {"stage", JSONValue("queue")}}));
    add(GraphChange::edgeCreated(membership, holds, boards[i % boards.size()], id, {}));
    add(GraphChange::nodePatched(id, JSONObject{{"stage", JSONValue("active")},
                                                {"_startedAt", JSONValue(TaskDate::momentString(at))}}));
    add(GraphChange::nodePatched(id, JSONObject{{"notes", JSONValue("Some notes")}}));
    add(GraphChange::edgePatched(membership, JSONObject{{"_rank", JSONValue(i * 0.5)}}));
    add(GraphChange::nodePatched(id, JSONObject{{"stage", JSONValue("done")}}));
    GraphID comment(std::string("c").append(std::to_string(i)));
    add(GraphChange::nodeCreated(comment, Meta::typeID("comment"), JSONObject{{"text", JSONValue("Done it")}}));
    add(GraphChange::edgeCreated(GraphID("ec" + std::to_string(i)), comments, id, comment, {}));
    add(GraphChange::nodePatched(id, JSONObject{{"title", JSONValue("Task " + std::to_string(i) + "!")}}));
    if (leaving && i % 4 == 0) {
      add(GraphChange::edgeRemoved(membership));
    } else {
      add(GraphChange::nodePatched(id, JSONObject{{"_keptUntil", JSONValue(TaskDate::momentString(at + 86400))}}));
    }
  }
  graph.replay(std::move(events));
  return graph;
}

void boardOfWorkspace(benchmark::State& state, bool leaving) {
  const OvraGraph view(workspace(static_cast<int>(state.range(0)), leaving));
  std::size_t items = 0;
  for (auto _ : state) {
    Board board = view.board(Markup::root);
    items = board.items().size();
    benchmark::DoNotOptimize(board);
  }
  state.counters["events"] = static_cast<double>(view.graph().events().size());
  state.counters["items"] = static_cast<double>(items);
  state.SetComplexityN(static_cast<std::int64_t>(view.graph().events().size()));
}

void BM_WorkspaceBoard(benchmark::State& state) { boardOfWorkspace(state, false); }
BENCHMARK(BM_WorkspaceBoard)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_WorkspaceBoardPendingRemovals(benchmark::State& state) { boardOfWorkspace(state, true); }
BENCHMARK(BM_WorkspaceBoardPendingRemovals)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Both 200k-event histories alternately in one loop: "ratio" is the time with
// 5k pending removals over the time without.
void BM_PendingRemovalRatio(benchmark::State& state) {
  const OvraGraph plain(workspace(20000, false));
  const OvraGraph leaving(workspace(20000, true));
  using Clock = std::chrono::steady_clock;
  Clock::duration onPlain{}, onLeaving{};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize((i == 0 ? plain : leaving).board(Markup::root));
      (i == 0 ? onPlain : onLeaving) += Clock::now() - start;
    }
  }
  state.counters["ratio"] = std::chrono::duration<double>(onLeaving).count() /
                            std::chrono::duration<double>(onPlain).count();
}
BENCHMARK(BM_PendingRemovalRatio)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
