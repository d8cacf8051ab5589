// Board benchmarks: rebuilding a board by replaying its journal events.
//
// The generated journal: tasks added in blocks of 100 with a few values, then
// each moved through the stages with patches, ranks, starts, comments and
// keeps, ten events per task, so 200k events hold 20k tasks. The goal for 200k
// events is well under 40 ms, and the time must grow linearly: compare the
// 100k and 200k rows of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

namespace ovra {
namespace {

UUID taskID(std::uint64_t n) {
  UUID::Bytes bytes{};
  // Spread the identifiers as random ones would be.
  std::uint64_t x = (n + 1) * 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(x >> (8 * i));
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(x >> (8 * i));
  return UUID(bytes);
}

std::vector<JournalEvent> generate(std::size_t eventCount) {
  std::vector<JournalEvent> events;
  events.reserve(eventCount);
  double at = 1700000000.0;
  auto add = [&](Change change) {
    at += 0.7371;
    if (events.size() < eventCount) events.emplace_back(at, std::move(change));
  };
  const std::size_t tasks = eventCount / 10;
  for (std::size_t block = 0; block < tasks; block += 100) {
    const std::size_t end = std::min(tasks, block + 100);
    for (std::size_t i = block; i < end; ++i) {
      Change::Values values{{"notes", JSONValue("Some notes for task " + std::to_string(i))},
                            {"priority", JSONValue(static_cast<double>(i % 3))}};
      add(Change::Added{taskID(i), "Task number " + std::to_string(i), values, std::nullopt});
    }
    for (std::size_t i = block; i < end; ++i) {
      const UUID id = taskID(i);
      add(Change::Ranked{id, static_cast<double>(i) * 0.5});
      add(Change::Moved{id, Stage::active, i % 17 == 0 ? std::optional<std::string>("urgent")
                                                      : std::nullopt});
      add(Change::Patched{id, {{"notes", JSONValue("Changed")}, {"size", JSONValue(3)}}});
      add(Change::Moved{id, Stage::waiting, std::nullopt});
      add(Change::Started{id, at - 60});
      add(Change::Commented{id, "A comment"});
      add(Change::Moved{id, Stage::active, std::nullopt});
      add(Change::Kept{id, at + 3600});
      add(i % 5 == 0 ? Change(Change::Removed{id}) : Change(Change::Moved{id, Stage::done, std::nullopt}));
    }
  }
  return events;
}

void BM_BoardReplay(benchmark::State& state) {
  const std::vector<JournalEvent> events = generate(static_cast<std::size_t>(state.range(0)));
  const TypeSet types = Board().types;
  std::size_t items = 0;
  for (auto _ : state) {
    Board board(events, types);
    items = board.items().size();
    benchmark::DoNotOptimize(board);
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["ns/event"] = benchmark::Counter(
      static_cast<double>(events.size()), benchmark::Counter::kIsIterationInvariantRate |
                                              benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_BoardReplay)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The same rebuild, with the board's destruction left out of the timing.
void BM_BoardReplayOnly(benchmark::State& state) {
  const std::vector<JournalEvent> events = generate(static_cast<std::size_t>(state.range(0)));
  const TypeSet types = Board().types;
  for (auto _ : state) {
    auto board = std::make_unique<Board>(events, types);
    benchmark::DoNotOptimize(board);
    state.PauseTiming();
    board.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_BoardReplayOnly)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Queries a widget asks of such a board.
void BM_BoardQueries(benchmark::State& state) {
  const Board board(generate(static_cast<std::size_t>(state.range(0))), Board().types);
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.inProgress());
    benchmark::DoNotOptimize(board.items(Stage::queue));
    benchmark::DoNotOptimize(board.count(Stage::active));
  }
}
BENCHMARK(BM_BoardQueries)->Arg(200000)->Unit(benchmark::kMillisecond);

// The history of a working board as a widget finds it: `tasks` tasks, four
// in five of them done, a few active and waiting, the rest queued.
std::vector<JournalEvent> workingHistory(std::size_t tasks) {
  std::vector<JournalEvent> events;
  double at = 1700000000.0;
  for (std::size_t i = 0; i < tasks; ++i) {
    events.emplace_back(at += 1.3, Change::Added{taskID(i), "Task " + std::to_string(i), {}, std::nullopt});
  }
  for (std::size_t i = 0; i < tasks; ++i) {
    const UUID id = taskID(i);
    if (i % 5 != 0) {
      events.emplace_back(at += 1.3, Change::Moved{id, Stage::active, std::nullopt});
      events.emplace_back(at += 1.3, Change::Moved{id, Stage::done, std::nullopt});
    } else if (i % 1000 == 5 || i % 1000 == 10) {
      events.emplace_back(at += 1.3, Change::Moved{id, i % 1000 == 5 ? Stage::active : Stage::waiting,
                                                   std::nullopt});
    }
  }
  return events;
}

// What one widget entry asks of the board: the counts against the limits,
// the rows in progress, the head of the queue and whether a queued task may
// start.
void BM_WidgetQueries(benchmark::State& state) {
  Board board(workingHistory(static_cast<std::size_t>(state.range(0))), Board().types);
  board.limits.waiting = 10;
  const UUID queued = taskID(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.count(Stage::active));
    benchmark::DoNotOptimize(board.count(Stage::queue));
    benchmark::DoNotOptimize(board.isOverLimit(Stage::waiting));
    benchmark::DoNotOptimize(board.items(Stage::active));
    benchmark::DoNotOptimize(board.items(Stage::waiting));
    benchmark::DoNotOptimize(board.inProgress());
    benchmark::DoNotOptimize(board.items(Stage::queue, 4));
    benchmark::DoNotOptimize(board.reachedLimit(queued, Stage::active));
  }
  state.counters["queued"] = static_cast<double>(board.count(Stage::queue));
}
BENCHMARK(BM_WidgetQueries)->Arg(15000)->Unit(benchmark::kMicrosecond);

// The board of such a history, replayed: the cost the index adds to every
// add and move.
void BM_WorkingBoardReplay(benchmark::State& state) {
  const std::vector<JournalEvent> events = workingHistory(static_cast<std::size_t>(state.range(0)));
  const TypeSet types = Board().types;
  for (auto _ : state) benchmark::DoNotOptimize(Board(events, types));
}
BENCHMARK(BM_WorkingBoardReplay)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
