// The persistent containers under the graph: copy, one change to a fresh copy,
// lookup and append, next to the standard containers doing the same work.
// The ratios that matter: a copy must not grow with the size (compare the
// 1k and 100k rows), a change to a copy costs a path, not the container, and
// lookup stays within a small factor of std::unordered_map / std::vector.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/persistent_map.h"
#include "graph/persistent_vector.h"

namespace {

using ovra::PersistentMap;
using ovra::PersistentVector;

// Keys shaped like the graph's identifiers: 36-character upper-case UUID text.
std::vector<std::string> makeKeys(std::size_t n) {
  // The fixed seed gives the same keys on every run, and a shorter list is the start of a longer
  // one: the 1,000 keys of one row are the first 1,000 of the 100,000 row. Timings of different
  // runs therefore compare like with like.
  std::mt19937_64 rng(42);
  std::vector<std::string> keys;
  keys.reserve(n);
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    // Starting from all dashes lets the loop skip positions 8, 13, 18 and 23 and still leave the
    // separators there, which gives groups of 8, 4, 4, 4 and 12 digits.
    std::string k(36, '-');
    for (std::size_t j = 0; j < 36; ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) continue;
      k[j] = kHex[rng() & 15];
    }
    keys.push_back(std::move(k));
  }
  return keys;
}

// The mapped value has some weight of its own, so copying an entry moves a string, a double and 32
// bytes of payload rather than one word.
struct Value {
  std::string type;
  double created = 0;
  std::int64_t payload[4] = {0, 0, 0, 0};
};

// Fills a map that nothing else shares. It is untimed setup for the copy and find benchmarks, and
// the timed work itself in BM_MapBuild.
PersistentMap<std::string, Value> makeMap(const std::vector<std::string>& keys) {
  PersistentMap<std::string, Value> m;
  for (std::size_t i = 0; i < keys.size(); ++i) m.insert_or_assign(keys[i], Value{"task", double(i), {}});
  return m;
}

PersistentVector<std::string> makeVector(const std::vector<std::string>& keys) {
  PersistentVector<std::string> v;
  for (const std::string& k : keys) v.push_back(k);
  return v;
}

void BM_MapCopy(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  auto m = makeMap(keys);
  for (auto _ : state) {
    // The copy goes out of scope at the end of each pass, so its destruction is timed together
    // with its making.
    PersistentMap<std::string, Value> copy = m;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_MapCopy)->Arg(1000)->Arg(100000);

// The baseline for BM_MapCopy: here a copy duplicates each entry and frees them all again, so its
// time grows with the size.
void BM_StdUnorderedMapCopy(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  std::unordered_map<std::string, Value> m;
  for (std::size_t i = 0; i < keys.size(); ++i) m[keys[i]] = Value{"task", double(i), {}};
  for (auto _ : state) {
    auto copy = m;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_StdUnorderedMapCopy)->Arg(1000)->Arg(100000);

// A fresh copy, one insert of a new key and one assignment to an existing
// one, then the copy is dropped (which frees the copied path).
void BM_MapCopyPlusInsert(benchmark::State& state) {
  // One key more than the map will hold. The last is taken off before makeMap, so with 1000 the
  // map has 1000 entries and the 1001st key is new to it.
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)) + 1);
  std::string fresh = keys.back();
  keys.pop_back();
  auto m = makeMap(keys);
  for (auto _ : state) {
    // Each pass starts again from the unchanged map, so the key is absent every time and the
    // insert never turns into an overwrite.
    PersistentMap<std::string, Value> copy = m;
    copy.insert_or_assign(fresh, Value{"task", 1, {}});
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_MapCopyPlusInsert)->Arg(1000)->Arg(100000);

void BM_MapCopyPlusFindMutable(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  auto m = makeMap(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    PersistentMap<std::string, Value> copy = m;
    // The result is dereferenced unchecked, which holds because every key used here was put into
    // the map. The index wraps at the end of the list.
    copy.find_mutable(keys[i++ % keys.size()])->created += 1;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_MapCopyPlusFindMutable)->Arg(1000)->Arg(100000);

void BM_MapFind(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  auto m = makeMap(keys);
  std::vector<std::size_t> order(keys.size());
  std::mt19937 rng(1);
  // Drawn before the loop to keep the generator out of the timing. Draws may repeat, so some keys
  // are looked up more than once and others not at all.
  for (auto& o : order) o = rng() % keys.size();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(keys[order[i]]));
    // Wrapping by comparison keeps a division out of the timed lookup.
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_MapFind)->Arg(1000)->Arg(100000);

void BM_StdUnorderedMapFind(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  std::unordered_map<std::string, Value> m;
  for (std::size_t i = 0; i < keys.size(); ++i) m[keys[i]] = Value{"task", double(i), {}};
  std::vector<std::size_t> order(keys.size());
  // The same seed and the same draws as BM_MapFind, so both maps answer the same sequence of
  // lookups.
  std::mt19937 rng(1);
  for (auto& o : order) o = rng() % keys.size();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(keys[order[i]]));
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_StdUnorderedMapFind)->Arg(1000)->Arg(100000);

// Building a 100k map from empty, unshared all along: the replay pattern.
void BM_MapBuild(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The map is also destroyed inside the loop, so the figure covers building and freeing; the
    // standard map below is timed the same way.
    auto m = makeMap(keys);
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapBuild(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // No reserve, so the rehashing on the way up is part of the cost.
    std::unordered_map<std::string, Value> m;
    for (std::size_t i = 0; i < keys.size(); ++i) m.insert_or_assign(keys[i], Value{"task", double(i), {}});
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdUnorderedMapBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_VectorCopy(benchmark::State& state) {
  auto v = makeVector(makeKeys(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    PersistentVector<std::string> copy = v;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_VectorCopy)->Arg(1000)->Arg(100000);

void BM_VectorCopyPlusPushBack(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  auto v = makeVector(keys);
  for (auto _ : state) {
    PersistentVector<std::string> copy = v;
    // Each pass appends at the same index, 1000 or 100000, so the figure describes an append at
    // that one size.
    copy.push_back(keys[0]);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_VectorCopyPlusPushBack)->Arg(1000)->Arg(100000);

void BM_VectorCopyPlusSet(benchmark::State& state) {
  auto keys = makeKeys(static_cast<std::size_t>(state.range(0)));
  auto v = makeVector(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    PersistentVector<std::string> copy = v;
    // 7919 shares no factor with 1000 or 100000, so the steps visit every index before repeating
    // one: for 1000 they go 919, 838, 757. Only the index is reduced; the counter itself keeps
    // growing.
    copy.set((i += 7919) % keys.size(), keys[0]);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_VectorCopyPlusSet)->Arg(1000)->Arg(100000);

// An unshared run of appends of small values (the event log and index lists).
void BM_VectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    PersistentVector<std::int64_t> v;
    for (std::int64_t i = 0; i < state.range(0); ++i) v.push_back(i);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorPushBack)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_StdVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty without reserve, so the reallocations of growth are counted.
    std::vector<std::int64_t> v;
    for (std::int64_t i = 0; i < state.range(0); ++i) v.push_back(i);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdVectorPushBack)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VectorIndex(benchmark::State& state) {
  PersistentVector<std::int64_t> v;
  for (std::int64_t i = 0; i < state.range(0); ++i) v.push_back(i);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v[i]);
    // The same stride as in BM_VectorCopyPlusSet, but starting at 0 and reduced at each step: on
    // 100000 elements the thirteenth step reaches 102947 and wraps to 2947.
    i = (i + 7919) % v.size();
  }
}
BENCHMARK(BM_VectorIndex)->Arg(100000);

void BM_VectorIterate(benchmark::State& state) {
  PersistentVector<std::int64_t> v;
  for (std::int64_t i = 0; i < state.range(0); ++i) v.push_back(i);
  for (auto _ : state) {
    // Needs 64 bits: 0 to 99999 add up to 4999950000. Handing the sum to DoNotOptimize keeps the
    // compiler from dropping the loop.
    std::int64_t sum = 0;
    for (std::int64_t x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorIterate)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
