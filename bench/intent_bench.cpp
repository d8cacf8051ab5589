// One intent in a fresh process: `ovra add-task-to-queue` on a workspace of
// about 100k journal events, beside two figures measured in the same run:
//  - floor: a fresh process that only locks a journal, appends one line and
//    flushes it;
//  - open: a fresh process that cold-opens the same workspace (reads and
//    replays the whole journal, nothing cached).
// The goal: the intent within 1.5x of open + floor ("ratio" below 1.5).
//
// The floor and the open run this executable again in a mode of its own, so
// all three pay for starting a process.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "board/board.h"
#include "journal/graph_store.h"
#include "support/bench_support.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

constexpr char kGroup[] = "bench.group";
constexpr int kTasks = 33000;  // three journal events each

// The benchmark's own folder, made on first use and removed at exit.
const std::string& scratch() {
  static const bench::ScratchFolder folder;
  return folder.path();
}

std::string dataFolder() { return scratch() + "/data/" + kGroup; }
std::string floorFolder() { return scratch() + "/floor"; }

// The workspace in `folder`: tasks added and finished in batches of a
// thousand. Returns the number of journal events.
std::size_t buildWorkspace(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const Workspace workspace(folder);
  for (int done = 0; done < kTasks; done += 1000) {
    workspace.perform([&](Board& board) {
      std::vector<JournalEvent> events;
      for (int i = done; i < done + 1000; ++i) {
        const double at = 1.7e9 + i;
        events.push_back(board.add("Task " + std::to_string(i), {}, std::nullopt, at));
        const UUID id = events.back().change.as<Change::Added>()->id;
        events.push_back(board.move(id, Stage::done, std::nullopt, at + 1));
      }
      return events;
    });
  }
  return workspace.load().graph().events().size();
}

double run(const std::vector<std::string>& words) { return bench::secondsToRun(words, true); }

void BM_AddTaskIntentInFreshProcess(benchmark::State& state) {
  static const std::size_t events = buildWorkspace(dataFolder());
  std::filesystem::create_directories(floorFolder());
  ::setenv("XDG_DATA_HOME", (scratch() + "/data").c_str(), 1);
  ::setenv("OVRA_APP_GROUP_ID", kGroup, 1);
  ::setenv("XDG_RUNTIME_DIR", scratch().c_str(), 1);
  const std::string me = bench::selfPath();
  double floor = 0, open = 0, intent = 0;
  for (auto _ : state) {
    const double f = run({me, "--floor", floorFolder()});
    const double o = run({me, "--open", dataFolder()});
    const double i = run({OVRA_EXECUTABLE, "add-task-to-queue", "Measured"});
    if (f < 0 || o < 0 || i < 0) {
      state.SkipWithError("a process failed");
      return;
    }
    floor += f;
    open += o;
    intent += i;
    state.SetIterationTime(i);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["events"] = static_cast<double>(events);
  state.counters["floor_ms"] = floor / n * 1e3;
  state.counters["open_ms"] = open / n * 1e3;
  state.counters["intent_ms"] = intent / n * 1e3;
  state.counters["ratio"] = intent / (open + floor);
}
BENCHMARK(BM_AddTaskIntentInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// The helper modes; exit 0 on success. `--build FOLDER` makes the workspace
// in a folder of the caller's, for profiling the intent by hand.
int floorMode(const std::string& folder) {
  const GraphStore store(folder, GraphStore::fileName);
  GraphStore::Session session = store.openSession();
  session.append({GraphEvent(1.7e9, GraphChange::nodeRemoved(GraphID("x")))});
  return 0;
}

int openMode(const std::string& folder) {
  return Workspace(folder).load().graph().events().empty() ? 1 : 0;
}

}  // namespace
}  // namespace ovra

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return ovra::floorMode(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return ovra::openMode(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--build") == 0) {
    return ovra::buildWorkspace(argv[2]) > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
