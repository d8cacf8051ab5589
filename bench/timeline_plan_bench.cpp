// Timeline planning at the sizes of a long-used workspace.
//
// A timeline of 10k tasks on 4 boards of 2 spaces, 200k task events and 2k
// dependencies, grouped by 20 projects: built cold (empty fact cache), warm
// (every fact cached) and after one patch (one task's history changed, so
// only its fact is derived again). Figures are reported, not held to a goal.
//
// The load over a year of hour buckets (8760) with 5k plans, by the builder's
// active-window sweep and by the plain walk that scans the plans from the
// first for every bucket; both results are compared in the same run and a
// difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/ovra_graph_board.h"
#include "board/seeded_generator.h"
#include "board/timeline_dependency.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/task_date.h"
#include "timeline/timeline.h"
#include "timeline/timeline_builder.h"
#include "timeline/timeline_fact_cache.h"

namespace ovra {
namespace {

constexpr double kDay = 86400;
// A whole number of hours since the epoch (493018 × 3600). The plain walk below starts its buckets
// here, so a value off the hour would shift them all.
constexpr Date kNow = 1774864800;  // 2026-03-30 10:00 UTC
// Tasks are built in batches of 1000 with no clamp, so kTasks must stay a multiple of 1000.
// Dependencies use tasks up to 5 * 1999 + 4 = 9999, so kDependencies may not exceed kTasks / 5.
constexpr int kTasks = 10000, kRounds = 19, kDependencies = 2000, kProjects = 20;
const char* const kBoards[] = {"main", "b2", "b3", "b4"};

// Gives the same ID for the same n, so tasks can be referred to later without a lookup. For n = 42
// the text is 7A5C002A-0000-4000-8000-00000000002A: 36 characters and the terminator, which fit
// the buffer.
GraphID taskNode(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", 0x7A5C0000u + static_cast<unsigned>(n),
                static_cast<unsigned>(n));
  return GraphID(std::string(text));
}

GraphID relation(const char* from, const char* key, const char* to) { return Meta::relationID(from, key, to); }

void addStructure(Graph& graph, Date at) {
  std::vector<GraphChange> changes;
  changes.push_back(GraphChange::nodeCreated("space:two", Meta::typeID("space"), {{"title", JSONValue("Two")}}));
  changes.push_back(GraphChange::edgeCreated("e:two", relation("workspace", "spaces", "space"), Markup::root,
                                             "space:two", {}));
  // Starts at 1, so "main" gets no node here although a quarter of the tasks are attached to it;
  // the graph passed in must already hold it. "b2" goes to the main space, "b3" and "b4" to the
  // second one.
  for (int b = 1; b < 4; ++b) {
    const GraphID board(kBoards[b]);
    const GraphID space = b < 2 ? Markup::mainSpace : GraphID("space:two");
    changes.push_back(GraphChange::nodeCreated(board, Meta::typeID("board"), {{"title", JSONValue(kBoards[b])}}));
    changes.push_back(GraphChange::edgeCreated(GraphID("e:" + board.rawValue()), relation("space", "boards", "board"),
                                               space, board, {}));
  }
  for (int p = 0; p < kProjects; ++p) {
    const GraphID project("project-" + std::to_string(p));
    changes.push_back(GraphChange::nodeCreated(project, Meta::typeID("project"),
                                               {{"title", JSONValue("P")}, {"status", JSONValue("active")}}));
    changes.push_back(GraphChange::edgeCreated(GraphID("e:" + project.rawValue()),
                                               relation("space", "projects", "project"),
                                               p % 2 ? GraphID("space:two") : Markup::mainSpace, project, {}));
  }
  graph.perform(changes, at);
}

// The patch of task `n` in round `r` (1 ... kRounds): stage moves in a few
// rounds, plans in two, notes in the others. Most tasks end done.
JSONObject roundPatch(int n, int r, SeededGenerator& g) {
  // The fate is fixed by the ID, not drawn. Task 13 (fate 3) turns active in round 5 and waiting
  // in round 9, then keeps that stage. In the end two tenths are queued, one active, one waiting
  // and six done.
  const int fate = n % 10;  // 0, 1: queued; 2: active; 3: waiting; else done
  if (r == 5 && fate >= 2) return {{"stage", JSONValue("active")}};
  if (r == 9 && fate == 3) return {{"stage", JSONValue("waiting")}};
  if (r == 14 && fate >= 4) return {{"stage", JSONValue("done")}};
  // These rounds differ from the stage rounds above, so no early return hides a plan. Round 18
  // writes the same keys as round 16 and thus replaces that plan.
  if ((r == 16 || r == 18) && n % 3 == 0) {
    // The start is a whole hour from 10 days before kNow to just under 20 days after it. A draw of
    // 100 gives 100 - 240 = -140 hours. Starts from 16 days on lie beyond the window of
    // largeQuery().
    const Date start = kNow + static_cast<double>(g.next(30 * 24)) * 3600 - 10 * kDay;
    // The length is 1 to 8 whole hours. It is drawn after the start from the shared generator, so
    // swapping the draws would change the data of this and all later plans.
    return {{"_planStart", JSONValue(TaskDate::momentString(start))},
            {"_planEnd", JSONValue(TaskDate::momentString(start + 3600.0 * static_cast<double>(1 + g.next(8))))}};
  }
  return {{"notes", JSONValue("note " + std::to_string(r))}};
}

// The workspace of the timeline benchmarks, built once.
const Graph& largeGraph() {
  // A function-local static: the first caller pays for the build, before its timing loop starts,
  // and later benchmarks share the same graph.
  static const Graph graph = [] {
    Graph g = Markup::fresh(kNow - 100 * kDay);
    addStructure(g, kNow - 99 * kDay);
    SeededGenerator random(11);
    // 90 days / 20 = 4.5 days. Round 1 falls 85.5 days before kNow and round 19 4.5 days before
    // it, which leaves room for the dependencies a day before kNow.
    const double roundLength = 90 * kDay / (kRounds + 1);
    for (int first = 0; first < kTasks; first += 1000) {
      std::vector<GraphChange> changes;
      for (int n = first; n < first + 1000; ++n) {
        const GraphID id = taskNode(n);
        // Board, project and fate all follow from n, so they are correlated: 20 is a multiple of
        // both 4 and 10, hence every task of project 7 sits on "b4" and ends done, and every task
        // of project 3 ends waiting.
        const GraphID board(kBoards[n % 4]);
        changes.push_back(GraphChange::nodeCreated(id, Meta::typeID("task"),
                                                   {{"title", JSONValue("Task")}, {"stage", JSONValue("queue")}}));
        changes.push_back(GraphChange::edgeCreated(GraphID("m:" + id.rawValue()), relation("board", "tasks", "task"),
                                                   board, id, {}));
        changes.push_back(GraphChange::edgeCreated(GraphID("p:" + id.rawValue()),
                                                   relation("task", "project", "project"), id,
                                                   GraphID("project-" + std::to_string(n % kProjects)), {}));
      }
      // The batch's first index is added as seconds, so batches get rising times. The last is 9000
      // s (2.5 hours) after the first, well before round 1.
      g.perform(changes, kNow - 95 * kDay + first);
    }
    for (int r = 1; r <= kRounds; ++r) {
      for (int first = 0; first < kTasks; first += 1000) {
        std::vector<GraphChange> changes;
        for (int n = first; n < first + 1000; ++n)
          changes.push_back(GraphChange::nodePatched(taskNode(n), roundPatch(n, r, random)));
        g.perform(changes, kNow - 90 * kDay + r * roundLength + first);
      }
    }
    std::vector<GraphChange> waits;
    // The ID is copied out of the temporary view, so it stays valid in the loop. The graph must
    // already define the dependency relation, as the result is dereferenced directly.
    const GraphID waitsFor = OvraGraph(g).dependencyRelation()->id;
    for (int d = 0; d < kDependencies; ++d) {
      // Pairs are disjoint (0 and 4, 5 and 9, 10 and 14), so there are no chains or cycles. The
      // waiting task has fate 4 or 9 and ends done; the blocker has fate 0 (still queued) or 5
      // (done).
      const int waiting = 5 * d + 4, blocker = 5 * d;
      waits.push_back(GraphChange::edgeCreated(TimelineDependency::edgeID(taskNode(waiting), taskNode(blocker)),
                                               waitsFor, taskNode(waiting), taskNode(blocker), {}));
    }
    g.perform(waits, kNow - 1 * kDay);
    return g;
  }();
  return graph;
}

// The window runs from 14 days before kNow to 16 days after it. It includes the change to summer
// time in Berlin on 29 March 2026, so one local day has 23 hours.
TimelineQuery largeQuery() {
  return TimelineQuery(Markup::root, DateInterval{kNow - 14 * kDay, 30 * kDay}, TimelineGrouping::project,
                       std::nullopt, TimelineScale::week, kNow, Calendar(*TimeZone::named("Europe/Berlin")), 1000, 5,
                       Rhythm::standard());
}

// Callers pass a freshly built model, and arguments are evaluated before the body runs, so the
// cache figure is read after that extra, untimed build.
void reportSize(benchmark::State& state, const Graph& graph, const TimelineModel& model) {
  state.counters["events"] = static_cast<double>(graph.events().size());
  state.counters["rows"] = static_cast<double>(model.rows.size());
  state.counters["violations"] = static_cast<double>(model.violations.size());
  state.counters["derived"] = static_cast<double>(TimelineFactCache::shared().stats().computed);
}

void BM_Timeline10kTasksCold(benchmark::State& state) {
  const OvraGraph view(largeGraph());
  const Board board = view.board(Markup::root);
  const TimelineQuery query = largeQuery();
  for (auto _ : state) {
    state.PauseTiming();
    // The cache is shared by the whole process, so it must be emptied before every build, the
    // first included, or facts from an earlier iteration or benchmark would be reused. The pause
    // keeps the emptying out of the figure.
    TimelineFactCache::shared().removeAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(timeline(view, query, board));
  }
  reportSize(state, view.graph(), timeline(view, query, board));
}
BENCHMARK(BM_Timeline10kTasksCold)->Unit(benchmark::kMillisecond);

void BM_Timeline10kTasksWarm(benchmark::State& state) {
  const OvraGraph view(largeGraph());
  const Board board = view.board(Markup::root);
  const TimelineQuery query = largeQuery();
  // Fills the cache before timing; otherwise the first iteration would derive the facts and mix a
  // cold build into the figure.
  timeline(view, query, board);
  for (auto _ : state) benchmark::DoNotOptimize(timeline(view, query, board));
  reportSize(state, view.graph(), timeline(view, query, board));
}
BENCHMARK(BM_Timeline10kTasksWarm)->Unit(benchmark::kMillisecond);

// Each timed build follows an untimed one of the graph without the patch, so
// the patched task's fact is derived again every time.
void BM_Timeline10kTasksAfterOnePatch(benchmark::State& state) {
  const OvraGraph before(largeGraph());
  OvraGraph after = before;
  // Dated kNow, a day after the newest change in largeGraph(), so the patch comes last in the
  // task's history.
  after.perform({GraphChange::nodePatched(taskNode(42), {{"stage", JSONValue("active")}})}, kNow);
  const Board board = before.board(Markup::root);
  const TimelineQuery query = largeQuery();
  for (auto _ : state) {
    state.PauseTiming();
    timeline(before, query, board);
    state.ResumeTiming();
    benchmark::DoNotOptimize(timeline(after, query, board));
  }
  reportSize(state, after.graph(), timeline(after, query, board));
}
BENCHMARK(BM_Timeline10kTasksAfterOnePatch)->Unit(benchmark::kMillisecond);

// ---- Load over a year of hour buckets ----

std::vector<TimelineBuilder::Entry> yearOfPlans() {
  std::vector<TimelineBuilder::Entry> entries(5000);
  SeededGenerator g(3);
  for (int n = 0; n < 5000; ++n) {
    TimelineBuilder::Entry& entry = entries[static_cast<std::size_t>(n)];
    entry.node.id = taskNode(n);
    entry.board = GraphID(kBoards[n % 4]);
    // Starts fall on quarter hours within the year after kNow; a length is 1 to 48 quarters, at
    // most 12 hours. Draws of 5 and 2 give a plan from 11:15 to 12:00 UTC. A late plan may run
    // past the end of the year.
    const Date start = kNow + static_cast<double>(g.next(365 * 24 * 4)) * 900;
    entry.plan = DateInterval{start, 900.0 * static_cast<double>(1 + g.next(48))};
  }
  return entries;
}

TimelineBuilder loadBuilder(const OvraGraph& view) {
  TimelineQuery query(Markup::root, DateInterval{kNow, 365 * kDay}, TimelineGrouping::board, std::nullopt,
                      TimelineScale::day, kNow, Calendar(*TimeZone::named("Europe/Berlin")), 1, 1,
                      Rhythm::standard());
  return TimelineBuilder(view, query, Board(), MomentParser(TimeZone::utc()));
}

// The plain walk: every bucket scans the plans from the first, in start
// order, until one starts at or after its end.
TimelineLoad naiveLoad(const TimelineBuilder& builder, const std::vector<TimelineBuilder::Entry>& entries) {
  // Loading no entries yields the fields that do not depend on plans. They must match the sweep's
  // too, since the whole results are compared; the buckets are cleared below and built anew.
  TimelineLoad load = builder.load({});  // limits and step only
  // Pointers into the caller's entries, which must not be resized or destroyed during the walk.
  std::vector<const TimelineBuilder::Entry*> spans;
  for (const auto& entry : entries)
    if (entry.plan) spans.push_back(&entry);
  std::stable_sort(spans.begin(), spans.end(), [](auto* a, auto* b) { return a->plan->start < b->plan->start; });
  load.buckets.clear();
  Date cursor = kNow;  // on the hour
  // A year gives 365 * 24 = 8760 buckets, so the cap of 10000 is not reached here; a longer
  // interval would be cut off at it.
  while (cursor < builder.query.interval.end() && load.buckets.size() < 10000) {
    const Date next = cursor + 3600;
    TimelineLoad::Bucket bucket{cursor, next, 0, 0, {}, {}, load.limit};
    std::vector<std::pair<Date, Date>> pairs;
    // Ordered by board ID, so overBoards is filled in that order whatever the order of the plans.
    std::map<GraphID, std::vector<std::pair<Date, Date>>> byBoard;
    for (const auto* span : spans) {
      // Valid only because the spans are sorted by start: all later ones start no earlier. Ends
      // are not sorted, so a plan that is already over is skipped on the next line instead of
      // ending the scan.
      if (span->plan->start >= next) break;
      if (span->plan->end() <= cursor) continue;
      // Keeps only the part inside the bucket: a plan from 11:15 to 13:30 gives 11:15 to 12:00,
      // then 12:00 to 13:00, then 13:00 to 13:30. Both checks above passed, so the cut is not
      // empty.
      const std::pair<Date, Date> cut{std::max(span->plan->start, cursor), std::min(span->plan->end(), next)};
      pairs.push_back(cut);
      // The board is dereferenced unchecked, so each planned entry needs one; yearOfPlans() sets
      // it.
      byBoard[*span->board].push_back(cut);
      bucket.tasks.push_back(span->node.id);
    }
    // Tasks were gathered in start order; sorting by ID gives a fixed order and puts duplicates
    // side by side for unique. A task with two plans here counts once in planned, while pairs
    // keeps both cuts.
    std::sort(bucket.tasks.begin(), bucket.tasks.end());
    bucket.tasks.erase(std::unique(bucket.tasks.begin(), bucket.tasks.end()), bucket.tasks.end());
    bucket.planned = static_cast<std::int64_t>(bucket.tasks.size());
    bucket.peak = TimelineBuilder::peak(pairs);
    for (const auto& [board, cuts] : byBoard) {
      auto limit = load.boardLimits.find(board);
      // A board without a limit is never listed, and one exactly at its limit is not over: with a
      // limit of 3, a peak of 3 passes and 4 is listed.
      if (limit != load.boardLimits.end() && TimelineBuilder::peak(cuts) > limit->second)
        bucket.overBoards.push_back(board);
    }
    load.buckets.push_back(std::move(bucket));
    cursor = next;
  }
  return load;
}

void BM_LoadYearOfHours5kPlansSweep(benchmark::State& state) {
  const OvraGraph view(largeGraph());
  const TimelineBuilder builder = loadBuilder(view);
  const std::vector<TimelineBuilder::Entry> entries = yearOfPlans();
  const TimelineLoad swept = builder.load(entries);
  // Compared once, before the timing loop, so the slow walk does not enter the sweep's figure.
  // After SkipWithError the function returns without running the loop.
  if (swept != naiveLoad(builder, entries)) {
    state.SkipWithError("the sweep and the plain walk disagree");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(builder.load(entries));
  state.counters["buckets"] = static_cast<double>(swept.buckets.size());
  state.counters["overloaded"] = static_cast<double>(swept.overloaded().size());
}
BENCHMARK(BM_LoadYearOfHours5kPlansSweep)->Unit(benchmark::kMillisecond);

void BM_LoadYearOfHours5kPlansPlainWalk(benchmark::State& state) {
  const OvraGraph view(largeGraph());
  const TimelineBuilder builder = loadBuilder(view);
  const std::vector<TimelineBuilder::Entry> entries = yearOfPlans();
  // Each iteration also includes the walk's own setup: the empty load, collecting the spans and
  // sorting them.
  for (auto _ : state) benchmark::DoNotOptimize(naiveLoad(builder, entries));
}
BENCHMARK(BM_LoadYearOfHours5kPlansPlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

// Defines main(), so it has to stand outside the namespaces.
BENCHMARK_MAIN();
