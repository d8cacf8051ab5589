// What a user waits for: each `ovra` command in a fresh process, on
// workspaces of 0, 1k and 15k tasks (100k with OVRA_BENCH_LARGE=1), beside the
// floor of starting a process at all (`/bin/true`, `ovra intents`).
//
// The workspaces are built through Workspace::perform as the intents write
// them: tasks added, started and finished one after another over months of
// history, a fifth of them left in the queue, titles and notes in several
// scripts, some comments.
//
// A command answers first and then leaves a detached child that keeps state
// for the next command in the cache folder ($XDG_CACHE_HOME). Each command is
// timed in three modes:
// - "first": an empty cache folder of its own, as on a machine that never ran
//   ovra;
// - "paused": one cache folder kept across runs, and before each command the
//   previous command's detached work has ended and a short pause has passed,
//   as for a user who types one command now and the next a moment later;
// - "b2b": the same kept folder, each command started as soon as the previous
//   one answered, as in a script, so it may meet that command's detached work
//   still running.
// To know the detached work has ended, this process makes itself the
// subreaper of its descendants: a command's detached child, orphaned when the
// command exits, becomes this process's child, and waiting for all children
// waits for it (bounded; where there is no subreaper, until the kept files
// stop changing). The "after" column is how long that work outlasted the
// answer.
//
// A round runs add, start, finish, in progress, the widget and a board switch
// (twice) in that order, so the workspace keeps its shape (one task more per
// round); each kept mode starts with one unmeasured round. Figures are
// medians of OVRA_BENCH_RUNS rounds (default 5); peak memory is the
// command's maximum resident set.
//
// The printed ratios are the goals: each quick command on 15k tasks within
// 1.5x of the same command and mode (paused, b2b) on the empty workspace
// (100k: 2.5x), peak
// memory at 15k within 1.5x (paused), `ovra intents` within 2x of `/bin/true`
// and an add on the empty workspace within 4x; and the switch with the kept
// state behind by the round's lines within 1.25x of the switch after it.
#include <stdlib.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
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
// The longest wait for one command's detached work, and the pause after it.
constexpr std::chrono::seconds kDetachedLimit{10};
constexpr std::chrono::milliseconds kPause{300};

enum class Mode { first, paused, b2b };
constexpr Mode kModes[] = {Mode::first, Mode::paused, Mode::b2b};
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::first: return "first";
    case Mode::paused: return "paused";
    case Mode::b2b: return "b2b";
  }
  return "";
}

struct Command {
  std::string name;
  std::vector<std::string> words;
  bool goal = true;  // one of the commands the ratios hold to their goals
};

// The five quick commands, then a command that reads the whole graph twice:
// first with the kept state behind by the round's writes (which the quick
// commands leave so), then again. The first takes up the kept board's walk
// for those lines; its keeper leaves a kept state a few lines behind as it is
// (GraphCache::kTailShare), so the second takes up the same lines.
const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"add", {"add-task-to-queue", "Nachfrage beim Büro — 確認 ✓"}},
      {"start", {"start-next-task"}},
      {"finish", {"finish-current-task"}},
      {"in-progress", {"whats-in-progress"}},
      {"widget", {"widget", "--family", "large", "--plain"}},
      {"switch behind", {"switch-board", "--board", "main"}, false},
      {"switch again", {"switch-board", "--board", "main"}, false},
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
  std::vector<double> afterMs;
  bool failed = false;
  void add(const bench::ProcessCost& cost) {
    if (cost.seconds < 0) failed = true;
    ms.push_back(cost.seconds * 1e3);
    peakMB.push_back(static_cast<double>(cost.peakKilobytes) / 1024.0);
  }
};

// What the files under `folder` look like now: their count, sizes and latest
// change, to tell when nobody writes there any more.
std::string folderState(const std::string& folder) {
  std::error_code error;
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  std::filesystem::file_time_type latest{};
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    ++files;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) bytes += it->file_size(ignored);
    latest = std::max(latest, it->last_write_time(ignored));
  }
  return std::to_string(files) + " " + std::to_string(bytes) + " " +
         std::to_string(latest.time_since_epoch().count());
}

class Driver {
 public:
  Driver() : runs_(runsFromEnvironment()) {
    ::setenv("OVRA_APP_GROUP_ID", kGroup, 1);
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
#ifdef __linux__
    subreaper_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
#endif
    if (!subreaper_) std::printf("no subreaper: detached work is taken as ended once the kept files stop changing\n");
  }

  int run() {
    std::vector<int> sizes = {0, 1000, 15000};
    if (const char* large = std::getenv("OVRA_BENCH_LARGE"); large != nullptr && *large == '1')
      sizes.push_back(100000);
    measureFloor();
    for (int size : sizes) measureSize(size);
    printTable(sizes);
    printRatios(sizes);
    if (timeouts_ > 0) std::printf("\ndetached work outlasted the %lld s wait %d times\n",
                                   static_cast<long long>(kDetachedLimit.count()), timeouts_);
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
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    return folder;
  }

  // Collects the detached children that have already ended, without waiting.
  static void reapEnded() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // Waits until the detached work the commands so far left behind has ended,
  // at most kDetachedLimit; the milliseconds it took.
  double awaitDetachedWork() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + kDetachedLimit;
    bool ended = false;
    if (subreaper_) {
      while (!ended && Clock::now() < deadline) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno != EINTR) ended = true;  // ECHILD: no child left
        if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      const char* cache = std::getenv("XDG_CACHE_HOME");
      const std::string kept = std::string(cache != nullptr ? cache : "") + "/ovra/kept";
      std::string state = folderState(kept);
      auto quietSince = Clock::now();
      while (!ended && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::string now = folderState(kept); now != state) {
          state = std::move(now);
          quietSince = Clock::now();
        }
        ended = Clock::now() - quietSince >= std::chrono::milliseconds(300);
      }
    }
    if (!ended) ++timeouts_;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  void measureFloor() {
    ::setenv("XDG_DATA_HOME", (scratch_.path() + "/floor").c_str(), 1);
    freshCacheFolder();
    for (int r = 0; r < runs_; ++r) {
      for (const char* program : {"/bin/true", "ovra intents"}) {
        awaitDetachedWork();
        std::this_thread::sleep_for(kPause);
        const bool own = std::strcmp(program, "/bin/true") == 0;
        figures_[program].add(own ? bench::costToRun({"/bin/true"}, true)
                                  : bench::costToRun({OVRA_EXECUTABLE, "intents"}, true));
      }
    }
  }

  // One round of every command in `mode`; into the figures named "<size>
  // <command> <mode>" when `measured`.
  void round(int size, Mode mode, bool measured) {
    for (const Command& command : commands()) {
      double after = 0;
      if (mode == Mode::b2b) {
        reapEnded();
      } else {
        awaitDetachedWork();
        std::this_thread::sleep_for(kPause);
        if (mode == Mode::first) freshCacheFolder();
      }
      std::vector<std::string> words = {OVRA_EXECUTABLE};
      words.insert(words.end(), command.words.begin(), command.words.end());
      const bench::ProcessCost cost = bench::costToRun(words, true);
      if (mode == Mode::paused) after = awaitDetachedWork();
      if (measured) {
        Figure& figure = figures_[key(size, command.name, mode)];
        figure.add(cost);
        figure.afterMs.push_back(after);
      }
      if (cost.seconds < 0) {
        std::fprintf(stderr, "ovra %s failed on %d tasks\n", command.words[0].c_str(), size);
        failed_ = true;
      }
    }
  }

  void measureSize(int size) {
    awaitDetachedWork();
    const std::string data = scratch_.path() + "/ws-" + std::to_string(size);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t events = buildWorkspace(data + "/" + kGroup, size);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = std::filesystem::file_size(data + "/" + kGroup + "/graph.jsonl");
    std::printf("workspace of %d tasks: %zu events, %.1f MB journal (built in %.1f s)\n", size, events,
                static_cast<double>(bytes) / 1e6, took);
    std::fflush(stdout);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (int r = 0; r < runs_; ++r) round(size, Mode::first, true);
    // One kept folder for both later modes, each starting with a round unmeasured.
    freshCacheFolder();
    for (Mode mode : {Mode::paused, Mode::b2b}) {
      round(size, mode, false);
      for (int r = 0; r < runs_; ++r) round(size, mode, true);
    }
    awaitDetachedWork();
  }

  static std::string key(int size, const std::string& command, Mode mode) {
    return std::to_string(size) + " " + command + " " + modeName(mode);
  }

  void printTable(const std::vector<int>& sizes) {
    std::printf("\n%-20s %27s %27s %10s\n", "fresh process", "ms (median)", "peak MB (median)", "after ms");
    std::printf("%-20s %9s%9s%9s %9s%9s%9s %10s\n", "", "first", "paused", "b2b", "first", "paused", "b2b",
                "(paused)");
    for (const char* name : {"/bin/true", "ovra intents"}) {
      const Figure& f = figures_[name];
      std::printf("%-20s %9.2f%18s %9.1f\n", name, median(f.ms), "", median(f.peakMB));
    }
    for (int size : sizes) {
      for (const Command& command : commands()) {
        const std::string name = std::to_string(size) + " " + command.name;
        std::string failed;
        std::printf("%-20s ", name.c_str());
        for (Mode mode : kModes) {
          const Figure& f = figures_[key(size, command.name, mode)];
          std::printf("%9.2f", median(f.ms));
          if (f.failed) failed += std::string(" ") + modeName(mode);
        }
        std::printf(" ");
        for (Mode mode : kModes) std::printf("%9.1f", median(figures_[key(size, command.name, mode)].peakMB));
        std::printf(" %10.1f%s\n", median(figures_[key(size, command.name, Mode::paused)].afterMs),
                    failed.empty() ? "" : ("  (failed:" + failed + ")").c_str());
      }
    }
  }

  double ms(const std::string& name) { return median(figures_[name].ms); }
  double peak(const std::string& name) { return median(figures_[name].peakMB); }

  static void ratio(const std::string& what, double value, double goal) {
    std::printf("%-44s %7.2f  (goal <= %g)%s\n", what.c_str(), value, goal, value <= goal ? "" : "  missed");
  }

  void printRatios(const std::vector<int>& sizes) {
    std::printf("\nratios\n");
    ratio("ovra intents / /bin/true", ms("ovra intents") / ms("/bin/true"), 2);
    for (Mode mode : kModes) {
      ratio(std::string("add ") + modeName(mode) + " on 0 tasks / /bin/true",
            ms(key(0, "add", mode)) / ms("/bin/true"), 4);
    }
    for (int size : sizes) {
      if (size < 15000) continue;
      // A kept state behind by a few lines costs its lines, not a walk of
      // the whole history, nor a keeper that rewrites it: the first whole
      // read after the quick commands within 1.25x of the one after it.
      for (Mode mode : {Mode::paused, Mode::b2b}) {
        ratio(std::string("switch behind / again ") + modeName(mode) + ", " + std::to_string(size),
              ms(key(size, "switch behind", mode)) / ms(key(size, "switch again", mode)), 1.25);
      }
      // The goals hold for a machine that has run ovra before: a first
      // command replays the whole journal (the table shows it).
      const double goal = size >= 100000 ? 2.5 : 1.5;
      for (Mode mode : {Mode::paused, Mode::b2b}) {
        for (const Command& command : commands()) {
          if (!command.goal) continue;
          const std::string what =
              command.name + " " + modeName(mode) + ", " + std::to_string(size) + " / 0 tasks";
          ratio(what, ms(key(size, command.name, mode)) / ms(key(0, command.name, mode)), goal);
        }
      }
      if (size == 15000) {
        for (const Command& command : commands()) {
          if (!command.goal) continue;
          const std::string what = command.name + " peak memory paused, 15000 / 0 tasks";
          ratio(what, peak(key(size, command.name, Mode::paused)) / peak(key(0, command.name, Mode::paused)),
                1.5);
        }
      }
    }
  }

  bench::ScratchFolder scratch_;
  int runs_;
  int caches_ = 0;
  int timeouts_ = 0;
  bool subreaper_ = false;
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
