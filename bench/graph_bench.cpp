// Graph benchmarks: replay of a generated journal, copy of a large graph, and
// one apply on a fresh copy, at 10k and 100k events; then the resident memory
// of the 100k-event graph against the size of its journal text.
//
// The generated workspace: a few boards, tasks created on them with a
// containment edge each, and patches that move tasks between stages, set
// ranks and add notes, about five events per task.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"

namespace ovra {
namespace {

using C = GraphChange;

// Returns exactly eventCount events with strictly rising times. Ids are introduced before they are
// used: first the two types, then the relations between them, the boards, and finally tasks that
// point only at existing boards and earlier tasks.
std::vector<GraphEvent> generate(std::size_t eventCount) {
  std::vector<GraphEvent> events;
  // The spare room covers the overshoot of the last pass through the task loop, so the vector does
  // not reallocate while it is filled.
  events.reserve(eventCount + 16);
  double at = 1700000000.0;
  // Each call steps the shared clock before stamping its event. Arguments are evaluated before the
  // call, so an `at` used inside a change still holds the previous event's time.
  auto add = [&](GraphChange change) {
    at += 0.7371;
    events.emplace_back(at, std::move(change));
  };
  add(C::nodeCreated("type:board", Meta::type(),
                     JSONObject{{"key", "board"}, {"title", "Board"},
                                {"roles", JSONValue::Array{"board"}}}));
  add(C::nodeCreated("type:task", Meta::type(),
                     JSONObject{{"key", "task"}, {"title", "Task"},
                                {"roles", JSONValue::Array{"task"}}}));
  add(C::edgeCreated("rel:board.tasks.task", Meta::relation(), "type:board", "type:task",
                     JSONObject{{"key", "tasks"}, {"title", "Tasks"}, {"many", true},
                                {"contains", true}}));
  add(C::edgeCreated("rel:task.waitsFor.task", Meta::relation(), "type:task", "type:task",
                     JSONObject{{"key", "waitsFor"}, {"title", "Waits for"}, {"many", true}}));
  std::vector<GraphID> boards;
  for (int b = 0; b < 4; ++b) {
    boards.push_back(GraphID::make());
    add(C::nodeCreated(boards.back(), "type:board",
                       JSONObject{{"title", "Board " + std::to_string(b)},
                                  {"_limits", JSONObject{{"active", 3}}}}));
  }
  const char* stages[] = {"queue", "active", "waiting", "done"};
  std::vector<GraphID> tasks;
  std::size_t i = 0;
  while (events.size() < eventCount) {
    GraphID task = GraphID::make();
    // Tasks go round the four boards in turn: task 5 lands on board 1.
    const GraphID& board = boards[i % boards.size()];
    add(C::nodeCreated(task, "type:task",
                       JSONObject{{"title", "Task number " + std::to_string(i)},
                                  {"stage", "queue"},
                                  {"_rank", static_cast<double>(i) * 1.5}}));
    add(C::edgeCreated(GraphID::make(), "rel:board.tasks.task", board, task, JSONObject{}));
    // For the first task this is the 11th event, stamped 8.1081 s after the base time, while
    // _startedAt carries the 10th event's time, 7.371 s after it.
    add(C::nodePatched(task, JSONObject{{"stage", stages[1]}, {"_startedAt", at}}));
    // Every fifth task gets a dependency edge in place of the note, which keeps each pass at five
    // events. At this point tasks holds i entries, so i / 2 is always an earlier task (task 5
    // waits for task 2) and the edges cannot form a cycle. Task 0 has nothing to wait for and
    // takes the note.
    if (i % 5 == 0 && !tasks.empty()) {
      add(C::edgeCreated(GraphID::make(), "rel:task.waitsFor.task", task, tasks[i / 2],
                         JSONObject{}));
    } else {
      add(C::nodePatched(task, JSONObject{{"notes", "checked on the way"}}, "note"));
    }
    // Even tasks end in "waiting" and odd ones in "done".
    add(C::nodePatched(task, JSONObject{{"stage", stages[2 + i % 2]}, {"_startedAt", nullptr}}));
    tasks.push_back(task);
    ++i;
  }
  // The loop adds five events at a time to a preamble of eight, so it can run past the target. For
  // 10000 it stops at 10003 after 1999 tasks, and the cut removes three, leaving the last task
  // with only its creation and its board edge.
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(eventCount), events.end());
  return events;
}

// Writes one JSON value per line and ends every line with a newline, the last included; the
// parsing loops below depend on that.
std::string journalText(const std::vector<GraphEvent>& events) {
  std::string text;
  for (const GraphEvent& e : events) {
    e.json().write(text);
    text.push_back('\n');
  }
  return text;
}

struct Fixture {
  std::vector<GraphEvent> events;
  Graph graph;
  GraphID someTask;
};

// Both event lists are generated on the first call, whichever size is asked for, but a graph is
// replayed only when its own size is first requested. Benchmarks call this ahead of their timed
// loop, so the setup stays out of the figures. The reference stays valid until the program exits.
const Fixture& fixture(std::size_t n) {
  static Fixture small{generate(10000), Graph(), GraphID()};
  static Fixture large{generate(100000), Graph(), GraphID()};
  Fixture& f = n <= 10000 ? small : large;
  if (f.graph.events().empty()) {
    f.graph = Graph(f.events);
    f.someTask = f.graph.nodesOfType("type:task")[f.graph.nodesOfType("type:task").size() / 2].id;
  }
  return f;
}

void BM_Replay(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Held by pointer so that the graph can be destroyed while the clock is paused; a local object
    // would be destroyed at the end of the iteration, with the clock running again.
    auto g = std::make_unique<Graph>(f.events);
    benchmark::DoNotOptimize(g->events().size());
    state.PauseTiming();  // teardown is not part of a load
    g.reset();
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(f.events.size());
}
BENCHMARK(BM_Replay)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Replay that takes the parsed events over, as a loader does.
void BM_ReplayTakingEvents(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration consumes its events by moving them into the graph, so a new copy is made off
    // the clock.
    std::vector<GraphEvent> events = f.events;
    state.ResumeTiming();
    auto g = std::make_unique<Graph>(std::move(events));
    benchmark::DoNotOptimize(g->events().size());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplayTakingEvents)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The copy is destroyed inside the timed iteration, so the figure covers making and dropping it.
void BM_Copy(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Graph copy = f.graph;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Copy)->Arg(10000)->Arg(100000);

// Copy, one patch on the copy, and dropping the copy: the cost of a one-change
// working copy.
void BM_ApplyPatchOnFreshCopy(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  // Built once outside the loop, so constructing the event is not measured. Its time lies after
  // every generated event, the latest of which is about 74,000 s past 1700000000.
  GraphEvent patch(1800000000.0, C::nodePatched(f.someTask, JSONObject{{"stage", "done"}}));
  for (auto _ : state) {
    Graph copy = f.graph;
    copy.apply(patch);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ApplyPatchOnFreshCopy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ApplyEdgeOnFreshCopy(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  GraphID board = f.graph.nodesOfType("type:board").front().id;
  // The fixed edge id can be applied in every iteration because each one starts from a new copy of
  // the fixture's graph, which does not hold that edge.
  GraphEvent create(1800000000.0, C::edgeCreated("new-edge", "rel:board.tasks.task", board,
                                                 f.someTask, JSONObject{}));
  for (auto _ : state) {
    Graph copy = f.graph;
    copy.apply(create);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ApplyEdgeOnFreshCopy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ParseAndReplay(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  std::string text = journalText(f.events);
  for (auto _ : state) {
    std::vector<GraphEvent> events;
    std::size_t start = 0;
    while (start < text.size()) {
      // Finds a newline for every line, since the text ends with one. Without it, find would
      // return npos, end + 1 would wrap to 0 and the loop would start over. For "ab\ncd\n" the
      // lines begin at 0 and 3, and start then reaches 6, the size, which ends the loop.
      std::size_t end = text.find('\n', start);
      events.push_back(*GraphEvent::fromJSON(JSONValue::parse(
          std::string_view(text).substr(start, end - start))));
      start = end + 1;
    }
    Graph g(std::move(events));
    benchmark::DoNotOptimize(g.events().size());
  }
}
BENCHMARK(BM_ParseAndReplay)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reads the first two fields of statm, total and resident size, both counted in pages. With
// 4096-byte pages, 2500 resident pages give 10,240,000 bytes. If the file can't be opened or
// parsed, the result is 0.
long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Resident and heap growth of a graph replayed from its journal text, with the
// text and the parsed events freed.
void reportMemory(std::size_t n) {
  // Hands free heap pages back to the system first; otherwise the graph could reuse pages already
  // counted as resident and its growth would look smaller.
  malloc_trim(0);
  long rss0 = residentBytes();
  std::size_t heap0 = mallinfo2().uordblks;
  std::size_t journalBytes = 0;
  // Declared outside the block so that it outlives the text and the parsed events, which are gone
  // before the second measurement.
  Graph graph;
  {
    // The generated events are a temporary, freed as soon as the text exists, so the graph is
    // built only from what parsing produces.
    std::string text = journalText(generate(n));
    journalBytes = text.size();
    std::vector<GraphEvent> events;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      events.push_back(*GraphEvent::fromJSON(
          JSONValue::parse(std::string_view(text).substr(start, end - start))));
      start = end + 1;
    }
    graph = Graph(std::move(events));
  }
  // Without this second trim, pages freed along with the text could still count as resident and be
  // charged to the graph.
  malloc_trim(0);
  long rss1 = residentBytes();
  std::size_t heap1 = mallinfo2().uordblks;
  // Growth per byte of journal text: 100 MB of growth for a 50 MB journal prints as 2.00x.
  double rssRatio = static_cast<double>(rss1 - rss0) / static_cast<double>(journalBytes);
  double heapRatio = static_cast<double>(heap1 - heap0) / static_cast<double>(journalBytes);
  std::printf(
      "memory %zu events: journal %.1f MB, graph resident +%.1f MB (%.2fx), heap in use +%.1f MB "
      "(%.2fx), %zu nodes, %zu edges\n",
      graph.events().size(), journalBytes / 1e6, (rss1 - rss0) / 1e6, rssRatio,
      (heap1 - heap0) / 1e6, heapRatio, graph.nodes().size(), graph.edges().size());
}

}  // namespace
}  // namespace ovra

int main(int argc, char** argv) {
  // Runs before any benchmark builds the fixtures, whose large allocations would otherwise disturb
  // the heap being measured. It also comes before the arguments are checked, so the memory line is
  // printed even when an unknown flag ends the program.
  ovra::reportMemory(100000);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
