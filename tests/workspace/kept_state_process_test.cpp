// The state one process keeps for the next, seen from the workspace: a fresh
// process that starts from a kept state and reads only the journal's lines
// after it sees exactly what a full replay shows (the graph, the board of
// every scope, the current board), however the journal grew in between,
// whoever kept the state, and whatever a writer killed midway left behind.
//
// Each "process" is a forked child. A child inherits its parent's graph cache,
// so it first forgets the journal's entry and sets where kept states are kept:
// from then on it reads the journal as a new `ovra` process would. The full
// replay it is compared with is read in the same child after forgetting the
// entry again with no kept states at all, so that the two are compared whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/flow_metrics.h"
#include "board/kept_boards.h"
#include "board/ovra_graph_board.h"
#include "board/queue_pick.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "journal/kept_state.h"
#include "model/markup.h"
#include "platform/calendar.h"
#include "platform/file_fault_env.h"
#include "platform/time_zone.h"
#include "workspace/focus_task.h"
#include "workspace/scope_summary.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"
#include "workspace/workspace_actor.h"

namespace ovra {
namespace {

using fixture::Actor;
using fixture::grownTo;
using fixture::kStart;
using fixture::workspaceAt;
using testing::TempFolder;

// ---- Child processes ---------------------------------------------------------

// A forked child running one body; what the body reports (empty when all is
// well) comes back through a pipe.
struct Child {
  pid_t pid = -1;
  int report = -1;
};

template <typename Body>
Child start(Body&& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(fds[1]);
    return {pid, fds[0]};
  }
  ::close(fds[0]);
  std::string text;
  try {
    text = body();
  } catch (const std::exception& e) {
    text = std::string("threw ") + e.what();
  } catch (...) {
    text = "threw";
  }
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::_exit(0);  // no destructor of the parent's objects runs here
}

// The child's report once it has ended, with how it ended when that was not
// a normal exit.
std::string finish(const Child& child) {
  if (child.pid < 0) return "no child";
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.report, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(child.report);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFSIGNALED(status)) text += " [killed by signal " + std::to_string(WTERMSIG(status)) + "]";
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    text += " [exit " + std::to_string(WEXITSTATUS(status)) + "]";
  }
  return text;
}

template <typename Body>
std::string inChild(Body&& body) {
  return finish(start(std::forward<Body>(body)));
}

// ---- A process's view ----------------------------------------------------------

// Starts this process afresh for the workspace's journal: nothing cached, and
// kept states read from and written to `kept` (nowhere when absent).
void freshProcess(const Workspace& workspace, std::optional<KeptState> kept) {
  GraphCache::shared().invalidate(workspace.store());
  // As the host does: the boards of the scopes asked for are kept too.
  GraphCache::shared().keepExtras(kept ? KeptBoards::extras
                                       : std::function<KeptState::Extras(const Graph&)>());
  GraphCache::shared().keepIn(std::move(kept));
}

// Whether the full reads since `before` all started from a kept state
// (at least one), or none of them did.
bool allFromKept(const GraphCache::Reads& before) {
  const GraphCache::Reads now = GraphCache::shared().reads();
  return now.kept > before.kept && now.kept - before.kept == now.full - before.full;
}
bool noneFromKept(const GraphCache::Reads& before) {
  return GraphCache::shared().reads().kept == before.kept;
}

// Everything a process shows of the workspace.
struct Picture {
  Graph graph;
  std::vector<std::pair<std::string, Board>> boards;  // every board, space, "workspace"
  Board current;
};

Picture picture(const Workspace& workspace) {
  const OvraGraph graph = workspace.load();
  Picture out{graph.graph(), {}, workspace.currentBoard()};
  std::vector<GraphID> scopes{Markup::root};
  for (const Node& space : graph.spaces()) scopes.push_back(space.id);
  for (const Node& board : graph.boards()) scopes.push_back(board.id);
  for (const GraphID& scope : scopes) out.boards.emplace_back(scope.rawValue(), graph.board(scope));
  return out;
}

std::string differences(const Picture& kept, const Picture& full) {
  std::string out;
  if (!(kept.graph == full.graph)) {
    out += "the graph differs (" + std::to_string(kept.graph.events().size()) + " events against " +
           std::to_string(full.graph.events().size()) + "); ";
  }
  if (kept.boards.size() != full.boards.size()) out += "the scopes differ; ";
  for (std::size_t i = 0; i < std::min(kept.boards.size(), full.boards.size()); ++i) {
    const auto& [scope, board] = full.boards[i];
    if (kept.boards[i].first != scope || !(kept.boards[i].second == board)) {
      out += "the board of " + scope + " differs; ";
    }
  }
  if (!(kept.current == full.current)) out += "the current board differs; ";
  return out;
}

enum class Start { fromKept, fromJournal };

// In this (child) process: the picture a fresh process gets with the kept
// states in `kept` equals that of a full replay, and it started as `start`
// says. Keeps the state afterwards when `keep`.
std::string sameAsFullReplay(const Workspace& workspace, const KeptState& kept, Start start,
                             bool keep = false) {
  freshProcess(workspace, kept);
  const GraphCache::Reads before = GraphCache::shared().reads();
  const Picture fromKept = picture(workspace);
  const bool fromKeptOnly = allFromKept(before);
  const bool fromJournalOnly = noneFromKept(before);
  if (keep) GraphCache::shared().keep();
  freshProcess(workspace, std::nullopt);
  const Picture full = picture(workspace);
  std::string out = differences(fromKept, full);
  if (start == Start::fromKept && !fromKeptOnly) out += "it did not start from the kept state; ";
  if (start == Start::fromJournal && !fromJournalOnly) out += "it started from a kept state; ";
  return out;
}

std::string journalOf(const TempFolder& folder) { return folder.file("graph.jsonl"); }

class KeptStateProcesses : public ::testing::Test {
 protected:
  TempFolder folder;
  TempFolder cache;
  const std::string keptFolder = cache.file("kept");
  const KeptState kept{keptFolder};

  bool hasKeptFile() const { return std::filesystem::exists(kept.fileFor(journalOf(folder))); }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(keptFolder)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(keptFolder)) {
      if (entry.path().extension() == ".tmp") out.push_back(entry.path().string());
    }
    return out;
  }
};

// Slices of random changes, each made by a fresh process that may keep the
// state or not; after each, a fresh process starts from the kept state
// (whenever there is one: nothing here rewrites the journal) and sees what a
// full replay shows, the kept state then lagging one or several slices.
TEST_F(KeptStateProcesses, KeptStateAndTailShowWhatAFullReplayShows) {
  constexpr std::uint32_t kSeed = 20261216;
  constexpr int kSteps = 8;
  std::mt19937 random(kSeed);
  // Just under the size from which journals are kept: the first slices are
  // read in full, and the state is kept from the third or so on.
  grownTo(folder.path(), GraphCache::kKeptFrom - 40 * 1024, kSeed);
  bool everKept = false;
  bool everRead = false;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", step " + std::to_string(step));
    const std::uint32_t seed = random();
    const int actions = 6 + static_cast<int>(random() % 10);
    const bool writerKeeps = random() % 2 == 0;
    const bool writerHasKept = random() % 4 != 0;
    const bool readerKeeps = random() % 3 == 0;
    const Date from = kStart + 10000.0 * (step + 1);
    const bool existed = hasKeptFile();
    EXPECT_EQ(inChild([&] {
                const Workspace workspace = workspaceAt(folder.path(), from);
                freshProcess(workspace, writerHasKept ? std::optional(kept) : std::nullopt);
                const GraphCache::Reads before = GraphCache::shared().reads();
                Actor actor(workspace, seed);
                actor.addTasks(25);
                for (int i = 0; i < actions; ++i) actor.act();
                if (writerKeeps) GraphCache::shared().keep();
                return writerHasKept && existed && !allFromKept(before)
                           ? "the writer did not start from the kept state"
                           : "";
              }),
              "");
    const Start start = hasKeptFile() ? Start::fromKept : Start::fromJournal;
    everKept = everKept || start == Start::fromKept;
    everRead = everRead || start == Start::fromJournal;
    EXPECT_EQ(inChild([&] {
                const Workspace workspace = workspaceAt(folder.path(), from + 5000);
                return sameAsFullReplay(workspace, kept, start, readerKeeps);
              }),
              "");
  }
  EXPECT_TRUE(everKept);
  EXPECT_TRUE(everRead);
}

// As freshProcess(), with the current scope's summary kept beside the kept
// state, as the host keeps it.
void freshProcessWithSummary(const Workspace& workspace, const KeptState& kept) {
  freshProcess(workspace, kept);
  GraphCache::shared().keepBeside(std::string(ScopeSummary::kName), [&workspace](const Graph& graph) {
    std::optional<ScopeSummary> summary = ScopeSummary::derive(graph, workspace.chosenScope());
    return summary ? std::optional(summary->encode()) : std::nullopt;
  });
}

// What the summary of the current scope shows against what a full replay
// shows of the current board: the tasks in progress, the queue's head and
// length, the queue's pick and the finished tasks' number and cycle times. Empty when
// they agree, "none" when no summary holds.
std::string summaryDifferences(const Workspace& workspace, const KeptState& kept) {
  freshProcessWithSummary(workspace, kept);
  const std::optional<ScopeSummary> summary = SummaryRoad(workspace, kept).read();
  freshProcess(workspace, std::nullopt);
  if (!summary) return "none";
  const Board full = workspace.currentBoard();
  std::string out;
  if (summary->scope != workspace.chosenScope()) out += "the scope differs; ";
  for (Stage stage : {Stage::active, Stage::waiting}) {
    if (summary->board.items(stage) != full.items(stage)) out += "the tasks in progress differ; ";
  }
  const std::vector<Item> head = summary->board.items(Stage::queue);
  const std::vector<Item> queue = full.items(Stage::queue, head.size());
  if (head != queue || full.count(Stage::queue) != summary->board.count(Stage::queue)) {
    out += "the queue's head or length differs; ";
  }
  // The finished tasks, where the open part's cut still knows them (as the
  // widget asks before it draws from the summary).
  const std::optional<Board::Cut>& cut = summary->board.cut();
  if (cut && cut->knowsFinished()) {
    const Calendar utc(TimeZone::utc());
    const FlowMetrics onSummary(summary->board, currentDate(), utc);
    const FlowMetrics onFull(full, currentDate(), utc);
    if (onSummary.finishedCount() != onFull.finishedCount() || onSummary.cycleTimes() != onFull.cycleTimes()) {
      out += "the finished tasks differ; ";
    }
  }
  // The head answers for the pick where it holds one (or the whole queue).
  const QueuePick pick = summary->board.nextPick();
  if ((pick.as<QueuePick::Task>() != nullptr || summary->wholeQueue()) && pick != full.nextPick()) {
    out += "the pick differs; ";
  }
  return out;
}

// Slices of random changes by fresh processes (the whole road, the quick
// road, keepers, settlers, and now and then a rewrite of a title's letter in
// place, which leaves the journal as long as it was): after each, the
// summary a fresh process finds shows what a full replay shows, or is not
// used.
TEST_F(KeptStateProcesses, TheSummaryShowsWhatAFullReplayShowsOrIsNotUsed) {
  constexpr std::uint32_t kSeed = 20261217;
  constexpr int kSteps = 16;
  std::mt19937 random(kSeed);
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, kSeed);
  int quick = 0;
  int held = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", step " + std::to_string(step));
    const std::uint32_t seed = random();
    const int what = static_cast<int>(random() % 6);
    const Date from = kStart + 10000.0 * (step + 1);
    if (what == 5) {
      // A title's letter rewritten in place by someone else: nothing kept
      // of the journal before may stand for it any more.
      std::string bytes = testing::readBytes(journalOf(folder));
      const std::size_t at = bytes.rfind("\"title\":\"task ");
      ASSERT_NE(at, std::string::npos);
      bytes[at + 9] = bytes[at + 9] == 't' ? 'T' : 't';
      const std::string path = journalOf(folder);
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, bytes.data() + at + 9, 1, static_cast<off_t>(at + 9)), 1);
      ::close(fd);
    } else {
      const std::string report = inChild([&]() -> std::string {
        const Workspace workspace = workspaceAt(folder.path(), from);
        freshProcessWithSummary(workspace, kept);
        if (what == 0) {
          Actor actor(workspace, seed);
          for (int i = 0; i < 4; ++i) actor.act();
          GraphCache::shared().keep();
        } else if (what == 4) {
          GraphCache::shared().settleBeside(workspace.journal(), ScopeSummary::kName, std::chrono::milliseconds(200));
        } else {
          const SummaryRoad road(workspace, kept);
          // Moments with a fraction of a millisecond, as a clock gives them.
          const Date now = from + 0.1234567;
          const std::optional<ScopeSummary> done = road.perform(
              [&](Board& on, const ScopeSummary& summary) -> std::optional<std::vector<JournalEvent>> {
                if (what == 1) return std::vector<JournalEvent>{on.add("quick " + std::to_string(step), {}, {}, now)};
                if (what == 2) {
                  const QueuePick pick = on.nextPick();
                  const auto* task = pick.as<QueuePick::Task>();
                  if (task == nullptr) return summary.wholeQueue() ? std::optional(std::vector<JournalEvent>{}) : std::nullopt;
                  return std::vector<JournalEvent>{on.move(task->item.id, Stage::active, std::nullopt, now)};
                }
                const std::optional<FocusTask> focus = FocusTask::resolve(on, summary.scope, std::nullopt);
                if (!focus) return std::vector<JournalEvent>{};
                return std::vector<JournalEvent>{on.move(focus->id, Stage::done, std::nullopt, now)};
              },
              now);
          return done ? "quick" : "";
        }
        return "";
      });
      if (report == "quick") {
        ++quick;
      } else {
        EXPECT_EQ(report, "");
      }
    }
    const std::string differences =
        inChild([&] { return summaryDifferences(workspaceAt(folder.path(), from + 5000), kept); });
    if (differences == "none") continue;
    ++held;
    EXPECT_EQ(differences, "");
  }
  EXPECT_GT(quick, 0);
  EXPECT_GT(held, 0);
}

// Eight processes add tasks at once, each keeping the state after every add,
// all into the same kept folder: the journal holds every add exactly once,
// and the state the last of them left serves a fresh process.
TEST_F(KeptStateProcesses, EightProcessesAddingAtOnceLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kAdds = 4;
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 7);
  auto name = [](int process, int add) {
    return "process " + std::to_string(process) + " add " + std::to_string(add);
  };
  std::vector<Child> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(start([&, p] {
      const Workspace workspace = workspaceAt(folder.path(), kStart + 100000.0 * (p + 1));
      freshProcess(workspace, kept);
      for (int i = 0; i < kAdds; ++i) {
        workspace.perform([&](Board& board) {
          return std::vector<JournalEvent>{board.add(name(p, i), {}, {}, kStart)};
        });
        GraphCache::shared().keep();
      }
      return std::string();
    }));
  }
  for (const Child& child : children) EXPECT_EQ(finish(child), "");

  std::map<std::string, int> added;
  for (const GraphEvent& event : GraphStore(folder.path()).load()) {
    const auto* created = event.change().as<GraphChange::NodeCreated>();
    const JSONValue* title = created == nullptr ? nullptr : created->values.get("title");
    if (title != nullptr && title->string() && title->string()->starts_with("process ")) {
      ++added[*title->string()];
    }
  }
  std::map<std::string, int> once;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kAdds; ++i) once[name(p, i)] = 1;
  }
  EXPECT_EQ(added, once);
  EXPECT_TRUE(hasKeptFile());
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(inChild([&] {
              return sameAsFullReplay(workspaceAt(folder.path(), kStart + 1e6), kept, Start::fromKept);
            }),
            "");
}

// The line numbers of a kept state's lines carry on into its tail: a bad line
// after the kept state, with blank lines before and after the kept part of
// the journal, is reported at the same line as a full read reports it.
TEST_F(KeptStateProcesses, ABadLineAfterTheKeptStateIsReportedAtItsLine) {
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 13);
  testing::appendBytes(journalOf(folder), "\n\n");
  EXPECT_EQ(inChild([&] {
              const Workspace workspace = workspaceAt(folder.path(), kStart + 1e6);
              return sameAsFullReplay(workspace, kept, Start::fromJournal, /*keep=*/true);
            }),
            "");
  ASSERT_TRUE(hasKeptFile());
  Actor(workspaceAt(folder.path(), kStart + 2e6), 5).addTasks(2);
  testing::appendBytes(journalOf(folder), "\n{\"not\": \"an event\"}\n");
  const std::string bytes = testing::readBytes(journalOf(folder));
  const std::int64_t badLine = std::count(bytes.begin(), bytes.end(), '\n');

  auto reported = [&](std::optional<KeptState> keptStates) {
    return inChild([&] {
      const Workspace workspace = workspaceAt(folder.path(), kStart + 3e6);
      freshProcess(workspace, keptStates);
      try {
        workspace.load();
      } catch (const OvraCoreError& e) {
        const auto* corrupt = e.as<OvraCoreError::CorruptJournal>();
        return corrupt != nullptr ? "line " + std::to_string(corrupt->line) : std::string(e.what());
      }
      return std::string("no error");
    });
  };
  EXPECT_EQ(reported(kept), "line " + std::to_string(badLine));
  EXPECT_EQ(reported(std::nullopt), "line " + std::to_string(badLine));
}

// Lines a replay passes over (here: events repeated, as a sync that merged
// two copies of a journal leaves them) stay passed over and counted, in the
// kept part as in the lines after it.
TEST_F(KeptStateProcesses, EventsAReplayPassesOverStayPassedOver) {
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 17);
  auto repeatLastLine = [&] {
    const std::string bytes = testing::readBytes(journalOf(folder));
    const std::size_t start = bytes.rfind('\n', bytes.size() - 2) + 1;
    testing::appendBytes(journalOf(folder), bytes.substr(start));
  };
  // The picture compared, and the number passed over in the full replay.
  auto reader = [&](Start start) {
    return inChild([&] {
      const Workspace workspace = workspaceAt(folder.path(), kStart + 1e6);
      const std::string out = sameAsFullReplay(workspace, kept, start, /*keep=*/true);
      return out + "skipped " + std::to_string(workspace.load().graph().skipped());
    });
  };
  repeatLastLine();
  EXPECT_EQ(reader(Start::fromJournal), "skipped 1");
  ASSERT_TRUE(hasKeptFile());
  Actor(workspaceAt(folder.path(), kStart + 2e6), 5).addTasks(2);
  repeatLastLine();
  EXPECT_EQ(reader(Start::fromKept), "skipped 2");
}

// A journal writer that died midway leaves a torn last line: a process that
// starts from the kept state leaves it out as a full replay does, and after
// the next append has cut it away both see the journal as it then is.
TEST_F(KeptStateProcesses, ATornLastLineIsLeftOutUntilAnAppendCutsIt) {
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 19);
  auto reader = [&](Start start, bool keep) {
    return inChild([&] {
      return sameAsFullReplay(workspaceAt(folder.path(), kStart + 1e6), kept, start, keep);
    });
  };
  EXPECT_EQ(reader(Start::fromJournal, /*keep=*/true), "");
  ASSERT_TRUE(hasKeptFile());
  Actor(workspaceAt(folder.path(), kStart + 2e6), 5).addTasks(2);
  const std::string torn = R"({"at":1700000000,"change":{"nodeCreated":{"id":"torn")";
  testing::appendBytes(journalOf(folder), torn);
  EXPECT_EQ(reader(Start::fromKept, /*keep=*/true), "");
  Actor(workspaceAt(folder.path(), kStart + 3e6), 6).addTasks(2);
  EXPECT_EQ(testing::readBytes(journalOf(folder)).find(torn), std::string::npos);
  EXPECT_EQ(reader(Start::fromKept, /*keep=*/false), "");
}

// The boards a process asked for are kept with the state: the next process,
// finding the journal as it was, takes every one of them from there, and they
// are the boards a full replay makes; once lines follow, each is taken as the
// start of a walk of those lines alone, and still ends as a full replay's.
TEST_F(KeptStateProcesses, KeptBoardsServeTheJournalAndTheLinesAfterIt) {
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 23);
  auto keptBoards = [](const Workspace& workspace) {
    const OvraGraph graph = workspace.load();
    std::vector<GraphID> scopes{Markup::root};
    for (const Node& space : graph.spaces()) scopes.push_back(space.id);
    for (const Node& board : graph.boards()) scopes.push_back(board.id);
    std::size_t exact = 0;
    std::size_t grown = 0;
    for (const GraphID& scope : scopes) {
      const std::optional<KeptBoards::Kept> found =
          KeptBoards::find(graph.graph(), scope, graph.taskSet(scope), std::nullopt);
      if (found) (found->exact ? exact : grown) += found->walk ? 1 : 0;
    }
    return std::to_string(exact) + " and " + std::to_string(grown) + " grown of " +
           std::to_string(scopes.size());
  };
  EXPECT_EQ(inChild([&] {
              return sameAsFullReplay(workspaceAt(folder.path(), kStart + 1e6), kept,
                                      Start::fromJournal, /*keep=*/true);
            }),
            "");
  EXPECT_EQ(inChild([&] {
              const Workspace workspace = workspaceAt(folder.path(), kStart + 1e6);
              freshProcess(workspace, kept);
              const std::string found = keptBoards(workspace);
              return sameAsFullReplay(workspace, kept, Start::fromKept) + "kept " + found;
            }),
            "kept 6 and 0 grown of 6");
  Actor(workspaceAt(folder.path(), kStart + 2e6), 5).addTasks(1);
  EXPECT_EQ(inChild([&] {
              const Workspace workspace = workspaceAt(folder.path(), kStart + 2e6);
              freshProcess(workspace, kept);
              const std::string found = keptBoards(workspace);
              return sameAsFullReplay(workspace, kept, Start::fromKept) + "kept " + found;
            }),
            "kept 0 and 6 grown of 6");
}

// Forwards every call, but stops the process (SIGSTOP) halfway through
// writing the temporary file, or with it written just before it is renamed
// over the kept file.
class StoppingEnv : public EnvWrapper {
 public:
  enum class At { write, rename };
  explicit StoppingEnv(At at) : EnvWrapper(Env::posix()), at_(at) {}

  SysResult write(int fd, const void* buffer, std::size_t count) override {
    if (at_ != At::write || count < 2) return target().write(fd, buffer, count);
    const SysResult half = target().write(fd, buffer, count / 2);
    ::raise(SIGSTOP);
    return half;
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    if (at_ == At::rename) ::raise(SIGSTOP);
    return target().renameAt(folder, from, to);
  }

 private:
  At at_;
};

// A fresh process that reads the workspace and keeps its state through an
// Env that stops it at `at`; once stopped there it is killed (SIGKILL).
// Empty when it stopped and was killed.
std::string killedWhileKeeping(const std::string& folder, const std::string& keptFolder,
                               StoppingEnv::At at) {
  const Child child = start([&] {
    StoppingEnv env(at);
    const Workspace workspace = workspaceAt(folder, kStart + 1e6);
    freshProcess(workspace, KeptState(keptFolder, env));
    workspace.load();
    GraphCache::shared().keep();
    GraphCache::shared().keepIn(std::nullopt);
    return std::string("it kept the state without stopping");
  });
  int status = 0;
  if (::waitpid(child.pid, &status, WUNTRACED) != child.pid || !WIFSTOPPED(status)) {
    char buffer[256];
    const ssize_t n = ::read(child.report, buffer, sizeof buffer);
    ::close(child.report);
    return "it never stopped: " + std::string(buffer, std::max<ssize_t>(n, 0));
  }
  ::kill(child.pid, SIGKILL);
  const std::string report = finish(child);
  return report == " [killed by signal 9]" ? "" : report;
}

// Adds tasks at `at` until the journal has grown past what a kept state of
// it as it stands may be left behind by (GraphCache::kTailShare).
void grownPastTheShare(const std::string& folder, Date at, std::uint32_t seed) {
  const std::string journal = folder + "/graph.jsonl";
  const std::uint64_t before = std::filesystem::file_size(journal);
  const Workspace workspace = workspaceAt(folder, at);
  Actor actor(workspace, seed);
  while (std::filesystem::file_size(journal) - before <= before / GraphCache::kTailShare) {
    actor.addTasks(3);
  }
}

void ageBy(const std::string& path, std::int64_t seconds) {
  struct stat now;
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {now.st_mtim.tv_sec - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A writer killed while it writes the kept state, or just before it renames
// the file into place, leaves the earlier kept file as it was (or none) and
// a temporary file: the next process starts from the earlier state, or reads
// the journal when there was none, and sees what a full replay shows; later
// writes land beside the leftovers, and sweep them once they are an hour old.
TEST_F(KeptStateProcesses, AWriterKilledMidwayLeavesTheEarlierStateOrNone) {
  using At = StoppingEnv::At;
  grownTo(folder.path(), GraphCache::kKeptFrom + 4096, 11);
  const std::string file = kept.fileFor(journalOf(folder));
  auto reader = [&](Start start, bool keep) {
    return inChild([&] {
      return sameAsFullReplay(workspaceAt(folder.path(), kStart + 2e6), kept, start, keep);
    });
  };

  EXPECT_EQ(killedWhileKeeping(folder.path(), keptFolder, At::write), "");
  EXPECT_FALSE(hasKeptFile());
  EXPECT_EQ(temporaries().size(), 1u);
  EXPECT_EQ(reader(Start::fromJournal, /*keep=*/true), "");
  ASSERT_TRUE(hasKeptFile());
  const std::string earlier = testing::readBytes(file);

  grownPastTheShare(folder.path(), kStart + 3e6, 5);
  EXPECT_EQ(killedWhileKeeping(folder.path(), keptFolder, At::write), "");
  EXPECT_EQ(killedWhileKeeping(folder.path(), keptFolder, At::rename), "");
  EXPECT_TRUE(testing::readBytes(file) == earlier) << "the earlier kept file changed";
  EXPECT_EQ(temporaries().size(), 3u);
  EXPECT_EQ(reader(Start::fromKept, /*keep=*/true), "");
  EXPECT_FALSE(testing::readBytes(file) == earlier) << "the kept file was not replaced";
  EXPECT_EQ(temporaries().size(), 3u);  // younger than an hour: left alone
  EXPECT_EQ(reader(Start::fromKept, /*keep=*/false), "");

  for (const std::string& temporary : temporaries()) ageBy(temporary, 2 * 3600);
  grownPastTheShare(folder.path(), kStart + 4e6, 6);
  EXPECT_EQ(reader(Start::fromKept, /*keep=*/true), "");
  EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace ovra
