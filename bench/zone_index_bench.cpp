// The busy and calendar indexes against a linear scan of the same entries, in
// one run: the busy index of 10k tasks (built, then 10k one-hour queries) and
// the calendar index of a 5k-task workspace (built, then 1k week queries).
// The "ratio" counters give the scan's time over the index's for one batch of
// queries; the build rows say what one revision costs before any query.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/task_date.h"
#include "platform/time_zone.h"
#include "zones/busy_index.h"
#include "zones/calendar_index.h"

namespace ovra {
namespace {

constexpr Date kStart = 1'704'067'200;  // 2024-01-01T00:00:00Z
constexpr double kHour = 3600;
constexpr double kWeek = 7 * 86400;

GraphID taskID(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012d", n, n);
  return GraphID(std::string(text));
}

// A workspace of `tasks` tasks on 4 boards of the main space, over one year:
// task i planned for an hour (or 30 minutes) at a working hour of day i % 365;
// every tenth an event with a timed start instead, every fifth a task with a
// pinned window fact as well, every seventh done.
Graph workspace(int tasks) {
  Graph graph = Markup::fresh(kStart);
  std::vector<GraphEvent> events;
  Date at = kStart;
  auto add = [&](GraphChange change) { events.emplace_back(at += 0.001, std::move(change)); };
  std::vector<GraphID> boards{Markup::mainBoard};
  for (int b = 1; b < 4; ++b) {
    GraphID board("board" + std::to_string(b));
    add(GraphChange::nodeCreated(board, Meta::typeID("board"), JSONObject{{"title", JSONValue("Board")}}));
    add(GraphChange::edgeCreated(GraphID("e:" + board.rawValue()), Meta::relationID("space", "boards", "board"),
                                 Markup::mainSpace, board, {}));
    boards.push_back(board);
  }
  for (int i = 0; i < tasks; ++i) {
    const Date start = kStart + (i % 365) * 86400.0 + (8 + i % 9) * kHour;
    const std::string startText = TaskDate::momentString(start);
    const std::string endText = TaskDate::momentString(start + (i % 2 == 0 ? kHour : kHour / 2));
    const bool event = i % 10 == 0;
    JSONObject values{{"title", JSONValue("Task " + std::to_string(i))},
                      {"stage", JSONValue(i % 7 == 0 ? "done" : "queue")}};
    if (event) {
      values.set("startAt", startText);
      values.set("endAt", endText);
    } else {
      values.set("_planStart", startText);
      values.set("_planEnd", endText);
    }
    if (!event && i % 5 == 0) {
      values.set("_zone@" + TaskDate::dayString(start, TimeZone::utc()),
                 JSONObject{{"state", JSONValue("pinned")},
                            {"start", JSONValue(TaskDate::momentString(start + 2 * kHour))},
                            {"end", JSONValue(TaskDate::momentString(start + 3 * kHour))}});
    }
    const GraphID id = taskID(i);
    add(GraphChange::nodeCreated(id, Meta::typeID(event ? "event" : "task"), std::move(values)));
    add(GraphChange::edgeCreated(GraphID(std::string("m").append(std::to_string(i))),
                                 Meta::relationID("board", "tasks", event ? "event" : "task"), boards[i % 4], id, {}));
  }
  graph.replay(std::move(events));
  return graph;
}

const Calendar& utc() {
  static const Calendar calendar(TimeZone::utc());
  return calendar;
}

// One iteration: every window through `query` (the index), then the same
// windows through `scan`; the counters give each one's time per iteration and
// the scan's over the index's.
template <class Query, class Scan>
void indexVersusScan(benchmark::State& state, const std::vector<DateInterval>& windows, Query query, Scan scan) {
  using Clock = std::chrono::steady_clock;
  Clock::duration indexed{}, scanned{};
  std::size_t hitsIndexed = 0, hitsScanned = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (const DateInterval& window : windows) hitsIndexed += query(window).size();
    Clock::time_point t1 = Clock::now();
    for (const DateInterval& window : windows) hitsScanned += scan(window).size();
    Clock::time_point t2 = Clock::now();
    indexed += t1 - t0;
    scanned += t2 - t1;
  }
  if (hitsIndexed != hitsScanned) state.SkipWithError("index and scan disagree");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["index_ms"] = std::chrono::duration<double, std::milli>(indexed).count() / iterations;
  state.counters["scan_ms"] = std::chrono::duration<double, std::milli>(scanned).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(scanned) / std::chrono::duration<double>(indexed);
}

// ---- Busy index: 10k tasks, 10k one-hour queries ----

std::vector<DateInterval> hourQueries(int count) {
  std::vector<DateInterval> windows;
  for (int i = 0; i < count; ++i) windows.push_back({kStart + (i * 7919 % (365 * 24)) * kHour, kHour});
  return windows;
}

// The same answer as BusyIndex::intervals, by looking at every entry.
std::vector<DateInterval> scanBusy(const std::vector<BusyIndex::Entry>& entries, const DateInterval& window) {
  std::vector<DateInterval> found;
  for (const BusyIndex::Entry& entry : entries) {
    if (entry.start < window.end() && entry.end > window.start) found.push_back({entry.start, entry.end - entry.start});
  }
  return found;
}

void BM_BusyIndexBuild10k(benchmark::State& state) {
  const OvraGraph view(workspace(10000));
  std::size_t entries = 0;
  for (auto _ : state) {
    BusyIndex index(view, utc(), TimeZone::utc());
    entries = index.entries().size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BusyIndexBuild10k)->Unit(benchmark::kMillisecond);

void BM_BusyQueries10kVersusScan(benchmark::State& state) {
  const BusyIndex index(OvraGraph(workspace(10000)), utc(), TimeZone::utc());
  indexVersusScan(
      state, hourQueries(10000), [&](const DateInterval& window) { return index.intervals(window); },
      [&](const DateInterval& window) { return scanBusy(index.entries(), window); });
}
BENCHMARK(BM_BusyQueries10kVersusScan)->Unit(benchmark::kMillisecond);

// ---- Calendar index: 5k tasks, 1k week queries ----

std::vector<DateInterval> weekQueries(int count) {
  std::vector<DateInterval> windows;
  for (int i = 0; i < count; ++i) windows.push_back({kStart + (i % 52) * kWeek + (i % 7) * 86400.0, kWeek});
  return windows;
}

// The same answer as CalendarIndex::items(in:), by looking at every item.
std::vector<CalendarItem> scanCalendar(const std::vector<CalendarItem>& items, const DateInterval& window) {
  std::vector<CalendarItem> found;
  for (const CalendarItem& item : items) {
    if (item.start <= window.end() && item.end.value_or(item.start) >= window.start) found.push_back(item);
  }
  return found;
}

void BM_CalendarIndexBuild5k(benchmark::State& state) {
  const OvraGraph view(workspace(5000));
  std::size_t items = 0;
  for (auto _ : state) {
    CalendarIndex index(view, Markup::root, TimeZone::utc());
    items = index.items().size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_CalendarIndexBuild5k)->Unit(benchmark::kMillisecond);

void BM_CalendarWeeks1kVersusScan(benchmark::State& state) {
  const CalendarIndex index(OvraGraph(workspace(5000)), Markup::root, TimeZone::utc());
  indexVersusScan(
      state, weekQueries(1000), [&](const DateInterval& window) { return index.items(window); },
      [&](const DateInterval& window) { return scanCalendar(index.items(), window); });
}
BENCHMARK(BM_CalendarWeeks1kVersusScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
