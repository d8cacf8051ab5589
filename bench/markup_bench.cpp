// Markup upgrades run at every workspace load, so their cost must stay small
// and must not grow with the number of tasks: the same upgrade is timed on a
// graph of about 10k and one of about 100k events (the ratio should be near
// 1). The domain view's role queries are timed on a board of 20k tasks.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"

namespace ovra {
namespace {

// `prefix` followed by the number. Built by appending: GCC 12 warns falsely
// (-Wrestrict) about `"literal" + std::to_string(i)` in optimised builds.
std::string numbered(std::string_view prefix, std::size_t i) {
  std::string text(prefix);
  text.append(std::to_string(i));
  return text;
}

// A fresh workspace with tasks on the main board, three events per task
// (creation, containment edge, a title patch), built by structural apply.
Graph workspaceWithEvents(std::size_t events) {
  Graph graph = Markup::fresh(0);
  std::size_t tasks = events / 3;
  for (std::size_t i = 0; i < tasks; ++i) {
    GraphID task(numbered("task-", i));
    JSONObject values{{"id", JSONValue(numbered("T", i))},
                      {"title", JSONValue(numbered("Task ", i))},
                      {"stage", JSONValue("queue")}};
    graph.apply(GraphEvent(1000.0 + i, GraphChange::nodeCreated(task, "type:task", values)));
    graph.apply(GraphEvent(1000.0 + i,
                           GraphChange::edgeCreated(GraphID(numbered("m-", i)),
                                                    "rel:board.tasks.task", Markup::mainBoard,
                                                    task, JSONObject{{"_rank", JSONValue(i)}})));
    graph.apply(GraphEvent(2000.0 + i, GraphChange::nodePatched(
                                           task, JSONObject{{"title", JSONValue("Renamed")}})));
  }
  return graph;
}

const Graph& workspace(std::size_t events) {
  static const Graph small = workspaceWithEvents(10'000);
  static const Graph large = workspaceWithEvents(100'000);
  return events <= 10'000 ? small : large;
}

void BM_UpgradeUpToDate(benchmark::State& state) {
  const Graph& graph = workspace(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<GraphChange> plan = Markup::upgrade(graph);
    benchmark::DoNotOptimize(plan);
  }
  state.counters["events"] = static_cast<double>(graph.events().size());
}
BENCHMARK(BM_UpgradeUpToDate)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The floor of every upgrade: parsing the base markup document.
void BM_ParseBaseMarkup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Markup::base());
}
BENCHMARK(BM_ParseBaseMarkup)->Unit(benchmark::kMicrosecond);

// An older workspace whose upgrade has work to do: the user removed the
// audio type (kept away by its removal) and the event type lost its task role.
void BM_UpgradeOlder(benchmark::State& state) {
  Graph graph = workspace(static_cast<std::size_t>(state.range(0)));
  graph.apply(GraphEvent(5000, GraphChange::edgeRemoved("rel:*.audio.audio")));
  graph.apply(GraphEvent(5000, GraphChange::nodeRemoved("type:audio")));
  graph.apply(GraphEvent(5000, GraphChange::nodePatched(
                                   "type:event", JSONObject{{"roles", JSONValue(JSONValue::Array{"event"})}})));
  for (auto _ : state) {
    std::vector<GraphChange> plan = Markup::upgrade(graph);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_UpgradeOlder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

const OvraGraph& board20k() {
  static const OvraGraph view(workspaceWithEvents(60'000));
  return view;
}

void BM_NodesWithTaskRole(benchmark::State& state) {
  const OvraGraph& view = board20k();
  for (auto _ : state) benchmark::DoNotOptimize(view.nodes(Role::task));
}
BENCHMARK(BM_NodesWithTaskRole)->Unit(benchmark::kMillisecond);

void BM_TasksOnBoard(benchmark::State& state) {
  const OvraGraph& view = board20k();
  for (auto _ : state) benchmark::DoNotOptimize(view.tasks(Markup::mainBoard));
}
BENCHMARK(BM_TasksOnBoard)->Unit(benchmark::kMillisecond);

// The graph's own containment query under tasks(on:): the view's filter by
// role should add little to it.
void BM_GraphChildrenBaseline(benchmark::State& state) {
  const OvraGraph& view = board20k();
  for (auto _ : state) benchmark::DoNotOptimize(view.graph().children(Markup::mainBoard));
}
BENCHMARK(BM_GraphChildrenBaseline)->Unit(benchmark::kMillisecond);

void BM_BoardsInWorkspaceScope(benchmark::State& state) {
  const OvraGraph& view = board20k();
  for (auto _ : state) benchmark::DoNotOptimize(view.boardsInScope(Markup::root));
}
BENCHMARK(BM_BoardsInWorkspaceScope)->Unit(benchmark::kMicrosecond);

void BM_BoardsInSpaceScope(benchmark::State& state) {
  // Breadth first over the space's descendants: all 20k tasks are visited.
  const OvraGraph& view = board20k();
  for (auto _ : state) benchmark::DoNotOptimize(view.boardsInScope(Markup::mainSpace));
}
BENCHMARK(BM_BoardsInSpaceScope)->Unit(benchmark::kMillisecond);

void BM_MembershipInScope(benchmark::State& state) {
  const OvraGraph& view = board20k();
  GraphID task("task-12345");
  for (auto _ : state) benchmark::DoNotOptimize(view.membershipInScope(task, Markup::root));
}
BENCHMARK(BM_MembershipInScope)->Unit(benchmark::kMicrosecond);

void BM_RoleOfEveryTask(benchmark::State& state) {
  const OvraGraph& view = board20k();
  std::vector<Node> tasks = view.tasks(Markup::mainBoard);
  for (auto _ : state) {
    std::size_t n = 0;
    for (const Node& task : tasks) n += view.role(task).has_value();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RoleOfEveryTask)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
