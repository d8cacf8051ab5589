// What a user waits for: each `ovra` command in a fresh process, on
// workspaces of 0, 1k and 15k tasks (100k with OVRA_BENCH_LARGE=1), beside the
// floor of starting a process at all (`/bin/true`, `ovra intents`).
//
// The workspaces are built through Workspace::perform as the intents write
// them: tasks added, started and finished one after another over months of
// history, a fifth of them left in the queue, titles and notes in several
// scripts, some comments.
//
// Each command runs twice over: "first" with an empty cache folder of its own
// ($XDG_CACHE_HOME), as on a machine that never ran ovra; "later" with one
// cache folder kept across runs. A round runs add, start, finish, in progress
// and the widget in that order, so the workspace keeps its shape (one task
// more per round). Figures are medians of OVRA_BENCH_RUNS rounds (default 5);
// peak memory is the process's maximum resident set.
//
// The printed ratios are the goals: each command on 15k tasks within 1.5x of
// the same command on the empty workspace (100k: 2.5x), peak memory at 15k
// within 1.5x, `ovra intents` within 2x of `/bin/true` and an add on the empty
// workspace within 4x.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/bench_support.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

constexpr char kGroup[] = "bench.group";
constexpr double kDay = 86400;
// Minutes between one task's creation and the next: 15k tasks span about
// seven months.
constexpr double kTaskSpacing = 20 * 60;
constexpr int kTasksPerBatch = 500;

struct Command {
  std::string name;
  std::vector<std::string> words;
};

const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"add", {"add-task-to-queue", "Nachfrage beim Büro — 確認 ✓"}},
      {"start", {"start-next-task"}},
      {"finish", {"finish-current-task"}},
      {"in-progress", {"whats-in-progress"}},
      {"widget", {"widget", "--family", "large", "--plain"}},
  };
  return list;
}

std::string title(int i) {
  static const char* const words[] = {"Rückruf Müller", "Счёт за электричество", "Réunion d’équipe",
                                      "見積書を送る", "Garden: prune the roses", "Ελέγχος εγγράφων"};
  return std::string(words[i % 6]) + " №" + std::to_string(i);
}

// Task `i` of a batch on the board: added, then (four in five) started and
// finished within hours, with a note on every third and a comment on every
// seventh. Active never holds more than one task.
void addTask(Board& board, int i, Date origin, std::vector<JournalEvent>& events) {
  const Date at = origin + i * kTaskSpacing;
  events.push_back(board.add(title(i), {}, std::nullopt, at));
  const UUID id = events.back().change.as<Change::Added>()->id;
  if (i % 3 == 0) {
    if (auto note = board.describe(id, "Siehe Protokoll vom Dienstag; договорились о сроках.", at + 60))
      events.push_back(*note);
  }
  if (i % 5 == 4) return;
  events.push_back(board.move(id, Stage::active, std::nullopt, at + 300));
  if (i % 7 == 0) events.push_back(board.comment(id, "Angerufen, wartet auf Antwort — ок.", at + 600));
  events.push_back(board.move(id, Stage::done, std::nullopt, at + 900));
}

// Builds a workspace of `tasks` tasks in `folder`; the number of graph events.
std::size_t buildWorkspace(const std::string& folder, int tasks) {
  std::filesystem::create_directories(folder);
  const Date origin = currentDate() - tasks * kTaskSpacing - kDay;
  Date clock = origin;
  Workspace::Options options;
  options.flush = false;
  options.clock = [&clock] { return clock; };
  const Workspace workspace(folder, options);
  for (int done = 0; done < tasks; done += kTasksPerBatch) {
    const int end = std::min(tasks, done + kTasksPerBatch);
    clock = origin + end * kTaskSpacing;
    workspace.perform([&](Board& board) {
      std::vector<JournalEvent> events;
      for (int i = done; i < end; ++i) addTask(board, i, origin, events);
      return events;
    });
  }
  return workspace.load().graph().events().size();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figure {
  std::vector<double> ms;
  std::vector<double> peakMB;
  bool failed = false;
  void add(const bench::ProcessCost& cost) {
    if (cost.seconds < 0) failed = true;
    ms.push_back(cost.seconds * 1e3);
    peakMB.push_back(static_cast<double>(cost.peakKilobytes) / 1024.0);
  }
};

class Driver {
 public:
  Driver() : runs_(runsFromEnvironment()) {
    ::setenv("OVRA_APP_GROUP_ID", kGroup, 1);
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
  }

  int run() {
    std::vector<int> sizes = {0, 1000, 15000};
    if (const char* large = std::getenv("OVRA_BENCH_LARGE"); large != nullptr && *large == '1')
      sizes.push_back(100000);
    measureFloor();
    for (int size : sizes) measureSize(size);
    printTable(sizes);
    printRatios(sizes);
    return failed_ ? 1 : 0;
  }

 private:
  static int runsFromEnvironment() {
    const char* text = std::getenv("OVRA_BENCH_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 5;
    return std::clamp(runs, 1, 1000);
  }

  std::string freshCacheFolder() {
    const std::string folder = scratch_.path() + "/cache-" + std::to_string(++caches_);
    std::filesystem::create_directories(folder);
    return folder;
  }

  void measureFloor() {
    ::setenv("XDG_DATA_HOME", (scratch_.path() + "/floor").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", freshCacheFolder().c_str(), 1);
    for (int r = 0; r < runs_; ++r) {
      figures_["/bin/true"].add(bench::costToRun({"/bin/true"}, true));
      figures_["ovra intents"].add(bench::costToRun({OVRA_EXECUTABLE, "intents"}, true));
    }
  }

  // One round of every command; into the figures named "<size> <command>
  // <mode>" when `measured`.
  void round(int size, const std::string& mode, bool fresh, bool measured) {
    for (const Command& command : commands()) {
      if (fresh) ::setenv("XDG_CACHE_HOME", freshCacheFolder().c_str(), 1);
      std::vector<std::string> words = {OVRA_EXECUTABLE};
      words.insert(words.end(), command.words.begin(), command.words.end());
      const bench::ProcessCost cost = bench::costToRun(words, true);
      if (measured) figures_[key(size, command.name, mode)].add(cost);
      if (cost.seconds < 0) {
        std::fprintf(stderr, "ovra %s failed on %d tasks\n", command.words[0].c_str(), size);
        failed_ = true;
      }
    }
  }

  void measureSize(int size) {
    const std::string data = scratch_.path() + "/ws-" + std::to_string(size);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t events = buildWorkspace(data + "/" + kGroup, size);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = std::filesystem::file_size(data + "/" + kGroup + "/graph.jsonl");
    std::printf("workspace of %d tasks: %zu events, %.1f MB journal (built in %.1f s)\n", size, events,
                static_cast<double>(bytes) / 1e6, took);
    std::fflush(stdout);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (int r = 0; r < runs_; ++r) round(size, "first", true, true);
    ::setenv("XDG_CACHE_HOME", freshCacheFolder().c_str(), 1);
    round(size, "later", false, false);
    for (int r = 0; r < runs_; ++r) round(size, "later", false, true);
  }

  static std::string key(int size, const std::string& command, const std::string& mode) {
    return std::to_string(size) + " " + command + " " + mode;
  }

  void printTable(const std::vector<int>& sizes) {
    std::printf("\n%-34s %10s %10s\n", "fresh process (median)", "ms", "peak MB");
    for (const char* name : {"/bin/true", "ovra intents"}) {
      const Figure& f = figures_[name];
      std::printf("%-34s %10.2f %10.1f\n", name, median(f.ms), median(f.peakMB));
    }
    for (int size : sizes) {
      for (const Command& command : commands()) {
        for (const char* mode : {"first", "later"}) {
          const std::string name = key(size, command.name, mode);
          const Figure& f = figures_[name];
          std::printf("%-34s %10.2f %10.1f%s\n", name.c_str(), median(f.ms), median(f.peakMB),
                      f.failed ? "  (failed)" : "");
        }
      }
    }
  }

  double ms(const std::string& name) { return median(figures_[name].ms); }
  double peak(const std::string& name) { return median(figures_[name].peakMB); }

  static void ratio(const std::string& what, double value, double goal) {
    std::printf("%-44s %7.2f  (goal <= %.1f)%s\n", what.c_str(), value, goal, value <= goal ? "" : "  missed");
  }

  void printRatios(const std::vector<int>& sizes) {
    std::printf("\nratios\n");
    ratio("ovra intents / /bin/true", ms("ovra intents") / ms("/bin/true"), 2);
    ratio("add on 0 tasks / /bin/true", ms(key(0, "add", "first")) / ms("/bin/true"), 4);
    for (int size : sizes) {
      if (size < 15000) continue;
      const double goal = size >= 100000 ? 2.5 : 1.5;
      for (const Command& command : commands()) {
        for (const char* mode : {"first", "later"}) {
          const std::string what = command.name + " " + mode + ", " + std::to_string(size) + " / 0 tasks";
          ratio(what, ms(key(size, command.name, mode)) / ms(key(0, command.name, mode)), goal);
        }
      }
      if (size == 15000) {
        for (const Command& command : commands()) {
          const std::string what = command.name + " peak memory, 15000 / 0 tasks";
          ratio(what, peak(key(size, command.name, "later")) / peak(key(0, command.name, "later")), 1.5);
        }
      }
    }
  }

  bench::ScratchFolder scratch_;
  int runs_;
  int caches_ = 0;
  bool failed_ = false;
  std::map<std::string, Figure> figures_;
};

}  // namespace
}  // namespace ovra

// `--build FOLDER TASKS` makes one workspace in a folder of the caller's, for
// profiling a command by hand.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--build") == 0) {
    return ovra::buildWorkspace(argv[2], std::atoi(argv[3])) > 0 ? 0 : 1;
  }
  return ovra::Driver().run();
}
