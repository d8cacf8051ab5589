// Journal file and graph cache: full read and replay, cached loads, tail
// refresh against journal size, the cost of the durability flush, and the
// check of a kept prefix's digests against the journal (what a command
// after an unsettled quick write pays), beside SHA-256 over the same bytes.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "graph/graph.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "journal/kept_state.h"
#include "journal/piece_digest.h"
#include "platform/sha256.h"
#include "platform/whole_file.h"
#include "support/bench_support.h"

namespace ovra {
namespace {

using Scratch = bench::ScratchFolder;

Scratch& scratch() {
  static Scratch s;
  return s;
}

// A journal shaped like a workspace's: a task type, then tasks created and
// patched (stage moves with a note), three patches per task.
std::vector<GraphEvent> workload(int count, int firstTask = 0) {
  std::vector<GraphEvent> events;
  events.reserve(static_cast<std::size_t>(count));
  if (firstTask == 0) {
    events.emplace_back(1, GraphChange::nodeCreated(
                               GraphID("type:task"), GraphID("meta:type"),
                               JSONObject{{"key", JSONValue("task")}, {"title", JSONValue("Task")}}));
  }
  static const char* stages[] = {"queue", "active", "waiting", "done"};
  int task = firstTask;
  double at = 1700000000.0 + firstTask;
  for (int i = 0; static_cast<int>(events.size()) < count; ++i) {
    at += 0.125;
    if (i % 4 == 0 || task == firstTask) {
      events.emplace_back(
          at, GraphChange::nodeCreated(
                  GraphID("task-" + std::to_string(task)), GraphID("type:task"),
                  JSONObject{{"title", JSONValue("Write the report number " + std::to_string(task))},
                             {"stage", JSONValue("queue")},
                             {"_rank", JSONValue(task * 1.5)}}));
      ++task;
    } else {
      const int recent = task - 1 - i % std::min(3, task - firstTask);
      events.emplace_back(
          at, GraphChange::nodePatched(
                  GraphID("task-" + std::to_string(recent)),
                  JSONObject{{"stage", JSONValue(stages[i % 4])},
                             {"_startedAt", JSONValue("2024-05-01T10:00:00Z")}},
                  std::string("moved")));
    }
  }
  return events;
}

// One journal per size, written once.
const GraphStore& journal(int events) {
  static std::map<int, std::unique_ptr<GraphStore>> stores;
  auto found = stores.find(events);
  if (found != stores.end()) return *found->second;
  auto store = std::make_unique<GraphStore>(scratch().path(),
                                            "graph-" + std::to_string(events) + ".jsonl",
                                            GraphStore::Options{&Env::posix(), false});
  store->create(workload(events));
  return *stores.emplace(events, std::move(store)).first->second;
}

std::uint64_t fileSize(const GraphStore& store) {
  return std::filesystem::file_size(store.fileURL());
}

void BM_JournalLoad(benchmark::State& state) {
  const GraphStore& store = journal(static_cast<int>(state.range(0)));
  std::size_t events = 0;
  for (auto _ : state) {
    std::vector<GraphEvent> loaded = store.load();
    events = loaded.size();
    benchmark::DoNotOptimize(loaded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize(store)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
}
BENCHMARK(BM_JournalLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JournalLoadAndReplay(benchmark::State& state) {
  const GraphStore& store = journal(static_cast<int>(state.range(0)));
  std::size_t events = 0;
  for (auto _ : state) {
    Graph graph(store.load());
    events = graph.events().size();
    if (graph.skipped() != 0) state.SkipWithError("events skipped");
    benchmark::DoNotOptimize(&graph);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize(store)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
}
BENCHMARK(BM_JournalLoadAndReplay)->Arg(100000)->Unit(benchmark::kMillisecond);

// The bars of a cold open, measured side by side in one run: our parser
// alone turning the journal's lines into JSON values (the floor), the load
// into events, load plus replay at 100k and 10k events, and the graph cache's
// first read in a fresh cache (what a fresh process does). Counters give the
// milliseconds of each and the ratios the bars are set on; each timed block
// includes freeing what it built.
void BM_ColdOpenRatios(benchmark::State& state) {
  const GraphStore& large = journal(100000);
  const GraphStore& small = journal(10000);
  std::string bytes;
  {
    std::ifstream in(large.fileURL(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  double parse = 0, load = 0, replay = 0, replaySmall = 0, cold = 0;
  for (auto _ : state) {
    const double before = parse + load + replay + replaySmall + cold;
    auto start = Clock::now();
    {
      const std::string_view text(bytes);
      std::size_t values = 0;
      for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string_view::npos;
           from = end + 1) {
        JSONValue value = JSONValue::parse(text.substr(from, end - from));
        benchmark::DoNotOptimize(&value);
        ++values;
      }
      benchmark::DoNotOptimize(values);
    }
    parse += seconds(start);
    start = Clock::now();
    {
      std::vector<GraphEvent> events = large.load();
      benchmark::DoNotOptimize(events.data());
    }
    load += seconds(start);
    start = Clock::now();
    {
      Graph graph(large.load());
      benchmark::DoNotOptimize(&graph);
    }
    replay += seconds(start);
    start = Clock::now();
    {
      Graph graph(small.load());
      benchmark::DoNotOptimize(&graph);
    }
    replaySmall += seconds(start);
    start = Clock::now();
    {
      GraphCache cache;  // a fresh process's cache: the cold open itself
      Graph graph = cache.graph(large);
      benchmark::DoNotOptimize(&graph);
    }
    cold += seconds(start);
    state.SetIterationTime(parse + load + replay + replaySmall + cold - before);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_parse"] = parse / n * 1e3;
  state.counters["ms_load"] = load / n * 1e3;
  state.counters["ms_load_replay"] = replay / n * 1e3;
  state.counters["ms_load_replay_10k"] = replaySmall / n * 1e3;
  state.counters["load_to_parse"] = load / parse;                // bar: at most 2.5
  state.counters["load_replay_to_parse"] = replay / parse;       // bar: at most 4
  state.counters["load_replay_100k_to_10k"] = replay / replaySmall;  // bar: at most 12
  state.counters["ms_cache_cold_open"] = cold / n * 1e3;
  state.counters["cache_cold_open_to_parse"] = cold / parse;
}
BENCHMARK(BM_ColdOpenRatios)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The resident memory a load of 100k events adds at its peak, beside the
// journal's size (bar: at most 5 times). The peak is reset before the load.
void BM_LoadPeakMemory(benchmark::State& state) {
  const GraphStore& store = journal(100000);
  auto statusKilobytes = [](const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field)));
    }
    return 0.0;
  };
  double growth = 0;
  for (auto _ : state) {
    ::malloc_trim(0);  // what earlier runs freed goes back, so that reuse does not hide growth
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
    const double before = statusKilobytes("VmRSS:");
    {
      std::vector<GraphEvent> events = store.load();
      benchmark::DoNotOptimize(events.data());
    }
    growth = std::max(growth, statusKilobytes("VmHWM:") - before);
  }
  const double journalKilobytes = static_cast<double>(fileSize(store)) / 1024;
  state.counters["MB_peak_growth"] = growth / 1024;
  state.counters["MB_journal"] = journalKilobytes / 1024;
  state.counters["growth_to_journal"] = growth / journalKilobytes;  // bar: at most 5
}
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CacheUnchanged(benchmark::State& state) {
  const GraphStore& store = journal(static_cast<int>(state.range(0)));
  GraphCache cache;
  cache.graph(store);
  for (auto _ : state) {
    Graph graph = cache.graph(store);
    benchmark::DoNotOptimize(&graph);
  }
  if (cache.reads().full != 1) state.SkipWithError("the cache read the journal again");
}
BENCHMARK(BM_CacheUnchanged)->Arg(100000);

// One appended batch of 3 events, then the cache's refresh: only the refresh
// is timed. The cost must not grow with the journal.
void BM_CacheTailRefresh(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  // A copy of the journal per size, since this benchmark grows it.
  const GraphStore& base = journal(size);
  const std::string path = scratch().path() + "/tail-" + std::to_string(size) + ".jsonl";
  std::filesystem::copy_file(base.fileURL(), path,
                             std::filesystem::copy_options::overwrite_existing);
  const GraphStore store(scratch().path(), "tail-" + std::to_string(size) + ".jsonl",
                         GraphStore::Options{&Env::posix(), false});
  GraphCache cache;
  cache.graph(store);
  int next = 10000000;
  for (auto _ : state) {
    state.PauseTiming();
    store.append(workload(3, next));
    next += 3;
    state.ResumeTiming();
    Graph graph = cache.graph(store);
    benchmark::DoNotOptimize(&graph);
  }
  const GraphCache::Reads reads = cache.reads();
  if (reads.full != 1) state.SkipWithError("a refresh fell back to a full read");
  state.counters["tail_reads"] = static_cast<double>(reads.tail);
}
BENCHMARK(BM_CacheTailRefresh)->Arg(10000)->Arg(100000);

// append() of one batch of 3 events, with and without the flush to disk.
void BM_Append(benchmark::State& state) {
  const bool flush = state.range(0) != 0;
  const GraphStore store(scratch().path(), flush ? "append-flush.jsonl" : "append-noflush.jsonl",
                         GraphStore::Options{&Env::posix(), flush});
  int next = 20000000;
  const std::vector<GraphEvent> batch = workload(3, next);
  for (auto _ : state) store.append(batch);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Append)->ArgName("flush")->Arg(0)->Arg(1);

// The two figures side by side in one run: the refresh after one batch on a
// 100k-event journal over the same on a 10k-event one (near 1 when the tail
// cost does not grow with the journal).
void BM_TailRefreshScaling(benchmark::State& state) {
  struct Side {
    std::unique_ptr<GraphStore> store;
    GraphCache cache;
    double seconds = 0;
  };
  Side sides[2];
  const int sizes[2] = {10000, 100000};
  for (int i = 0; i < 2; ++i) {
    const std::string name = "scaling-" + std::to_string(sizes[i]) + ".jsonl";
    std::filesystem::copy_file(journal(sizes[i]).fileURL(), scratch().path() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
    sides[i].store = std::make_unique<GraphStore>(scratch().path(), name,
                                                  GraphStore::Options{&Env::posix(), false});
    sides[i].cache.graph(*sides[i].store);
  }
  int next = 30000000;
  for (auto _ : state) {
    double total = 0;
    for (Side& side : sides) {
      side.store->append(workload(3, next));
      next += 3;
      const auto start = std::chrono::steady_clock::now();
      Graph graph = side.cache.graph(*side.store);
      benchmark::DoNotOptimize(&graph);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      side.seconds += took;
      total += took;
    }
    state.SetIterationTime(total);
  }
  for (Side& side : sides) {
    if (side.cache.reads().full != 1) state.SkipWithError("a refresh fell back to a full read");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_10k"] = sides[0].seconds / n * 1e6;
  state.counters["us_100k"] = sides[1].seconds / n * 1e6;
  state.counters["ratio_100k_to_10k"] = sides[1].seconds / sides[0].seconds;
}
BENCHMARK(BM_TailRefreshScaling)->UseManualTime();

// One batch appended with and without the flush, alternately, in one run:
// what the durability flush costs per append.
void BM_AppendFlushCost(benchmark::State& state) {
  const GraphStore flushed(scratch().path(), "cost-flush.jsonl",
                           GraphStore::Options{&Env::posix(), true});
  const GraphStore unflushed(scratch().path(), "cost-noflush.jsonl",
                             GraphStore::Options{&Env::posix(), false});
  const std::vector<GraphEvent> batch = workload(3, 40000000);
  double with = 0, without = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    flushed.append(batch);
    auto middle = std::chrono::steady_clock::now();
    unflushed.append(batch);
    auto end = std::chrono::steady_clock::now();
    with += std::chrono::duration<double>(middle - start).count();
    without += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_flushed"] = with / n * 1e6;
  state.counters["us_unflushed"] = without / n * 1e6;
  state.counters["us_flush_cost"] = (with - without) / n * 1e6;
  state.counters["ratio"] = with / without;
}
BENCHMARK(BM_AppendFlushCost)->UseManualTime()->Iterations(300);

// A journal of `mib` MiB (lines of a workspace's shape, repeated), written
// once per size, and its pieces as a read would digest them.
struct CheckedJournal {
  std::string path;
  KeyedHash::Key key{};
  std::vector<KeptState::Piece> pieces;
};
const CheckedJournal& checkedJournal(int mib) {
  static std::map<int, CheckedJournal> made;
  CheckedJournal& journal = made[mib];
  if (!journal.path.empty()) return journal;
  std::string bytes = GraphStore::lines(workload(20000));
  const std::size_t size = static_cast<std::size_t>(mib) << 20;
  while (bytes.size() < size) bytes.append(bytes.substr(0, size - bytes.size()));
  journal.path = scratch().path() + "/checked-" + std::to_string(mib) + ".jsonl";
  writeFileAtomically(journal.path, bytes);
  journal.key = *KeyedHash::randomKey();
  PieceDigest digest(journal.key, 0, PieceDigest::pieceBytesFor(bytes.size()));
  digest.update(bytes.data(), bytes.size());
  journal.pieces = digest.pieces();
  return journal;
}

// KeptState::matches on the journal as it lies in the page cache: its
// pieces on several threads. Bytes per second are the journal's.
void BM_CheckKeptPieces(benchmark::State& state) {
  const CheckedJournal& journal = checkedJournal(static_cast<int>(state.range(0)));
  const int fd = ::open(journal.path.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    if (!KeptState::matches(Env::posix(), fd, journal.key, journal.pieces)) state.SkipWithError("mismatch");
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_CheckKeptPieces)->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: SHA-256 of the same bytes, read the same way, on one thread.
void BM_CheckBySHA256(benchmark::State& state) {
  const CheckedJournal& journal = checkedJournal(static_cast<int>(state.range(0)));
  const std::string bytes = *readFile(journal.path);
  for (auto _ : state) benchmark::DoNotOptimize(SHA256::hash(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CheckBySHA256)->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond);

// The keyed digest alone over the same bytes in memory, on one thread.
void BM_KeyedHashInMemory(benchmark::State& state) {
  const CheckedJournal& journal = checkedJournal(static_cast<int>(state.range(0)));
  const std::string bytes = *readFile(journal.path);
  for (auto _ : state) benchmark::DoNotOptimize(KeyedHash::hash(journal.key, bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_KeyedHashInMemory)->Arg(10)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
