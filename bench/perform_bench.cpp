// Validated perform: value checks per second against a typical task schema,
// and the cost of a small batch on a large graph compared with a graph ten
// times smaller (it must not grow with the graph).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "graph/value_validator.h"

namespace ovra {
namespace {

// Measures two costs: checking values against a schema, and performing a small batch on graphs of
// different sizes. taskValues yields values that meet the schema below and feeds both sides: the
// validation benchmark hands them straight to a ValueValidator, while boardGraph puts the same
// schema on its task type and creates tasks with them through perform. The perform benchmarks
// build their graphs once, before timing, and work on a fresh copy each time. A schema change that
// rejects these values must be matched in taskValues, or the validation run ends in an error.
const char kTaskSchema[] = R"({
  "type": "object",
  "properties": {
    "title": {"type": "string", "minLength": 1, "maxLength": 500},
    "notes": {"type": "string"},
    "estimate": {"type": "number", "minimum": 0},
    "due": {"type": "string", "format": "date"},
    "tags": {"type": "array", "items": {"type": "string"}, "uniqueItems": true},
    "priority": {"enum": ["low", "normal", "high"]},
    "link": {"type": "string", "format": "uri"},
    "code": {"type": "string", "pattern": "^[A-Z]{2,4}-[0-9]+$"},
    "done": {"type": "boolean"}
  },
  "required": ["title"],
  "additionalProperties": false
})";

JSONValue taskValues(int i) {
  JSONObject values;
  values.set("title", JSONValue("Task number " + std::to_string(i)));
  values.set("notes", JSONValue("Some notes about the task, ёжик " + std::to_string(i % 97)));
  values.set("estimate", JSONValue(i % 13));
  // Stays a real date for any i from 0 up: the month runs 01 to 09 and the day 10 to 19. For i =
  // 25 it is 2024-08-15.
  values.set("due", JSONValue("2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)));
  // The two tags can't be equal, which "uniqueItems" requires.
  values.set("tags", JSONValue(JSONValue::Array{JSONValue("work"), JSONValue(std::string("t").append(std::to_string(i % 7)))}));
  values.set("priority", JSONValue(i % 3 == 0 ? "high" : "normal"));
  values.set("link", JSONValue("https://example.org/tasks/" + std::to_string(i)));
  values.set("code", JSONValue("OV-" + std::to_string(i)));
  values.set("done", JSONValue(i % 2 == 0));
  return JSONValue(std::move(values));
}

void BM_ValidateTaskValues(benchmark::State& state) {
  const int count = 100000;
  JSONValue schema = JSONValue::parse(kTaskSchema);
  std::vector<JSONValue> values;
  values.reserve(count);
  for (int i = 0; i < count; ++i) values.push_back(taskValues(i));
  // Made outside the loop, so its construction is not timed.
  ValueValidator validator;
  std::size_t problems = 0;
  for (auto _ : state) {
    for (const JSONValue& v : values) problems += validator.problems(v, schema).size();
  }
  // One problem in any iteration marks the run as failed, since the rate is meant for values that
  // pass.
  if (problems != 0) state.SkipWithError("unexpected problems");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ValidateTaskValues)->Unit(benchmark::kMillisecond);

// `json` must hold a JSON object. The result is returned by value because the parsed value is a
// temporary.
JSONObject object(const char* json) { return *JSONValue::parse(json).object(); }

// A graph of `events` events: two types, one board, and tasks each created
// with values and placed on the board (two events per task).
Graph boardGraph(int events) {
  Graph graph;
  JSONObject taskType = object(R"({"key":"task","title":"Task"})");
  taskType.set("schema", JSONValue::parse(kTaskSchema));
  // Listed so that nothing names an id created further down: both types, then the relation between
  // them, then the board.
  graph.perform({GraphChange::nodeCreated("type:board", Meta::type(), object(R"({"key":"board","title":"Board"})")),
                 GraphChange::nodeCreated("type:task", Meta::type(), taskType),
                 GraphChange::edgeCreated("rel:board.tasks.task", Meta::relation(), "type:board", "type:task",
                                          object(R"({"key":"tasks","title":"Tasks","many":true,"contains":true})")),
                 GraphChange::nodeCreated("board", "type:board", JSONObject())},
                0);
  std::vector<GraphChange> batch;
  int i = 0;
  // Pending changes are counted as events already. Each turn adds two, so the count can pass
  // `events` by one.
  while (static_cast<int>(graph.events().size() + batch.size()) < events) {
    GraphID task("task-" + std::to_string(i));
    batch.push_back(GraphChange::nodeCreated(task, "type:task", *taskValues(i).object()));
    batch.push_back(GraphChange::edgeCreated(GraphID("board>" + task.rawValue()), "rel:board.tasks.task",
                                             "board", task, JSONObject()));
    ++i;
    if (batch.size() >= 2000) {
      // The second argument grows with the tasks made so far and stays far below the 1e9 used by
      // the benchmarks.
      graph.perform(batch, i);
      batch.clear();
    }
  }
  graph.perform(batch, i);
  return graph;
}

void BM_PerformSmallBatch(benchmark::State& state) {
  const Graph base = boardGraph(static_cast<int>(state.range(0)));
  const std::vector<GraphChange> batch = {
      GraphChange::nodeCreated("task-new", "type:task", *taskValues(7).object()),
      GraphChange::edgeCreated("board>task-new", "rel:board.tasks.task", "board", "task-new", JSONObject()),
      GraphChange::nodePatched("task-3", object(R"({"done":true,"title":"Renamed"})"), "renamed"),
  };
  for (auto _ : state) {
    // Each iteration needs a graph without "task-new", hence the copy. Its cost is part of the
    // measured time.
    Graph graph = base;
    GraphTransaction transaction = graph.perform(batch, 1e9);
    benchmark::DoNotOptimize(transaction);
  }
  state.counters["events"] = static_cast<double>(base.events().size());
}
BENCHMARK(BM_PerformSmallBatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same batch on both graphs, alternately, in one loop: the counter
// "ratio" is the time on the 100k-event graph over the time on the 10k one.
void BM_PerformGrowth(benchmark::State& state) {
  const Graph small = boardGraph(10000);
  const Graph large = boardGraph(100000);
  const std::vector<GraphChange> batch = {
      GraphChange::nodeCreated("task-new", "type:task", *taskValues(7).object()),
      GraphChange::edgeCreated("board>task-new", "rel:board.tasks.task", "board", "task-new", JSONObject()),
      GraphChange::nodePatched("task-3", object(R"({"done":true,"title":"Renamed"})"), "renamed"),
  };
  using Clock = std::chrono::steady_clock;
  // The braces matter: they start both sums at zero, where a plain declaration would leave them
  // unset.
  Clock::duration onSmall{}, onLarge{};
  for (auto _ : state) {
    // Taking turns spreads any drift in machine speed over both graphs.
    for (int i = 0; i < 2; ++i) {
      const Graph& base = i == 0 ? small : large;
      Clock::time_point start = Clock::now();
      {
        // The block ends before the clock is read again, so copying and destroying the graph count
        // too.
        Graph graph = base;
        benchmark::DoNotOptimize(graph.perform(batch, 1e9));
      }
      (i == 0 ? onSmall : onLarge) += Clock::now() - start;
    }
  }
  // 30 ms in total on the large graph against 25 ms on the small one gives 1.2; a value near 1
  // means no growth.
  state.counters["ratio"] = std::chrono::duration<double>(onLarge).count() /
                            std::chrono::duration<double>(onSmall).count();
}
BENCHMARK(BM_PerformGrowth)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
