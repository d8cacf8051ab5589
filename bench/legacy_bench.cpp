// The import of a workspace kept in the older format: records and board
// journals read, merged into one timeline and replayed into a graph. Scale 1
// is 10k records and 5 boards of 20k journal events each; scale 2 doubles
// both, so the two times show how the import grows with its input.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "board/journal_event.h"
#include "model/board_catalog.h"
#include "workspace/journal_store.h"
#include "workspace/legacy_migration.h"
#include "workspace/records_log.h"
#include "support/bench_support.h"

namespace ovra {
namespace {

std::string recordID(const char* kind, int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012d", kind[0], n);
  return text;
}

// The i-th older record change: groups, projects in the main space, people
// in a group, and patches of projects.
RecordChange recordChange(int i) {
  const int kind = i % 10;
  if (kind == 0) {
    return RecordChange::Created{recordID("g", i), RecordKind::group, "group", std::nullopt,
                                 {{"title", "Group " + std::to_string(i)}}};
  }
  if (kind < 4) {
    return RecordChange::Created{recordID("p", i), RecordKind::project, "project", "main",
                                 {{"title", "Project " + std::to_string(i)}}};
  }
  if (kind < 8) {
    JSONValue::Array groups{JSONValue(recordID("g", i - kind))};
    return RecordChange::Created{recordID("m", i), RecordKind::person, "person", std::nullopt,
                                 {{"title", "Person " + std::to_string(i)}, {"groups", groups}}};
  }
  return RecordChange::Patched{recordID("p", i - kind + 1), {{"notes", "n"}}};
}

// An older workspace of `scale` times the base size, written once per scale.
const std::string& olderWorkspace(int scale) {
  static std::map<int, bench::ScratchFolder> folders;
  if (auto found = folders.find(scale); found != folders.end()) return found->second.path();
  const std::string& folder = folders[scale].path();
  BoardCatalog catalog = BoardCatalog::standard();
  for (int b = 2; b <= 5; ++b) {
    catalog.boards.push_back(BoardInfo{"b" + std::to_string(b), "Board " + std::to_string(b), std::nullopt,
                                       std::nullopt, std::nullopt});
  }
  catalog.save(folder);

  const int records = 10'000 * scale;
  std::vector<RecordEvent> events;
  double at = 1'600'000'000;
  for (int i = 0; i < records; ++i) {
    at += 1;
    events.push_back(RecordEvent(at, recordChange(i)));
  }
  RecordStore(folder).append(events);

  const int perBoard = 20'000 * scale;
  for (const BoardInfo& board : catalog.boards) {
    std::vector<JournalEvent> journal;
    double when = 1'600'000'000.5;
    std::vector<UUID> tasks;
    for (int i = 0; static_cast<int>(journal.size()) < perBoard; ++i) {
      when += 2;
      UUID id = UUID::random();
      Change::Values values;
      if (i % 4 == 0) values["project"] = JSONValue(recordID("p", (i * 10 + 1) % records));
      journal.emplace_back(when, Change::Added{id, "Task " + std::to_string(i), values, std::nullopt});
      journal.emplace_back(when + 0.5, Change::Moved{id, Stage::active, std::nullopt});
      journal.emplace_back(when + 1, Change::Commented{id, "note"});
      journal.emplace_back(when + 1.5, Change::Moved{id, Stage::done, std::nullopt});
    }
    JournalStore(folder, board.id).append(journal);
  }
  return folder;
}

void BM_LegacyImport(benchmark::State& state) {
  const std::string& folder = olderWorkspace(static_cast<int>(state.range(0)));
  std::size_t events = 0;
  for (auto _ : state) {
    const Graph graph = LegacyMigration::graph(folder, 1'700'000'000);
    events = graph.events().size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["graph_events"] = static_cast<double>(events);
}
BENCHMARK(BM_LegacyImport)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ovra

BENCHMARK_MAIN();
