// The demo generator: writing the whole sample workspace (older-format files,
// the import, five graph passes, the exchange with the previous sample), and
// the five board scripts alone. The goal for the whole write is 300 ms; the
// counter "goal" is the measured time as a share of it (below 1 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "demo/demo_data.h"
#include "support/bench_support.h"

namespace ovra {
namespace {

constexpr Date kNow = 1'761'292'800;
constexpr double kGoalSeconds = 0.3;

void BM_DemoWrite(benchmark::State& state) {
  bench::ScratchFolder scratch;
  const std::string target = scratch.path() + "/demo";
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DemoData::write(target, kNow);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["goal"] = seconds / static_cast<double>(state.iterations()) / kGoalSeconds;
}
BENCHMARK(BM_DemoWrite)->Unit(benchmark::kMillisecond);

void BM_DemoBoardScripts(benchmark::State& state) {
  const Calendar calendar = Calendar::current();
  DemoData::Refs refs;
  std::size_t events = 0;
  for (auto _ : state) {
    events = DemoData::personal(kNow, refs, calendar).size() +
             DemoData::healthBoard(kNow, refs, calendar).size() +
             DemoData::homeBoard(kNow, refs, calendar).size() +
             DemoData::main(kNow, refs, calendar).size() +
             DemoData::moneyBoard(kNow, refs, calendar).size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_DemoBoardScripts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
