// The quick road of the current scope: a summary answers and adds as the
// whole graph does, and only while the journal holds exactly the bytes it was
// made from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/flow_metrics.h"
#include "board/ovra_graph_board.h"
#include "board/queue_pick.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "journal/kept_state.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/calendar.h"
#include "platform/keyed_hash.h"
#include "platform/time_zone.h"
#include "workspace/focus_task.h"
#include "workspace/scope_summary.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"
#include "workspace/workspace_actor.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::readBytes;

std::vector<std::string> titles(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) out.push_back(item.title());
  return out;
}

std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

class SummaryRoadTest : public ::testing::Test {
 protected:
  static constexpr Date kNow = 1'700'000'000;

  testing::TempFolder temp;
  std::string data = temp.file("data");
  Workspace workspace{data, fixture::options(kNow)};
  KeptState kept{temp.file("kept")};

  void SetUp() override {
    std::filesystem::create_directories(data);
    // Write and Call go to the queue, Plan and Read are started, Old is done.
    workspace.perform([](Board& board) {
      std::vector<JournalEvent> events;
      for (const char* title : {"Write", "Plan", "Read", "Old", "Call"}) {
        events.push_back(board.add(title, {}, std::nullopt, kNow - 100));
      }
      for (std::size_t i : {1u, 2u, 3u}) {
        events.push_back(board.move(*events[i].change.taskID(), Stage::active, std::nullopt, kNow - 50));
      }
      events.push_back(board.move(*events[3].change.taskID(), Stage::done, std::nullopt, kNow - 10));
      return events;
    });
  }

  std::string journal() const { return readBytes(data + "/graph.jsonl"); }

  // Keeps the summary of the journal as it stands, as a keeper would.
  void keepSummary() {
    const std::optional<ScopeSummary> summary =
        ScopeSummary::derive(workspace.load().graph(), workspace.chosenScope());
    ASSERT_TRUE(summary.has_value());
    const std::string bytes = journal();
    struct stat status {};
    ASSERT_EQ(::stat((data + "/graph.jsonl").c_str(), &status), 0);
    KeptState::Prefix prefix;
    prefix.offset = bytes.size();
    prefix.lines = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    prefix.device = static_cast<std::int64_t>(status.st_dev);
    prefix.inode = status.st_ino;
    prefix.pieces.push_back(KeptState::Piece{prefix.offset, KeyedHash::hash(prefix.key, bytes)});
    ASSERT_TRUE(kept.writeBeside(data + "/graph.jsonl", ScopeSummary::kName,
                                 KeptState::Beside{prefix, summary->encode()}));
  }

  SummaryRoad road() const { return SummaryRoad(workspace, kept); }

  // As in the host: the process-wide cache reads through the kept folder,
  // here for a journal of any size, and starts with nothing cached, until
  // this goes.
  class ThroughKeptFolder {
   public:
    explicit ThroughKeptFolder(const SummaryRoadTest& test) {
      GraphCache& cache = GraphCache::shared();
      cache.invalidate(test.workspace.journal());
      cache.keepIn(test.kept);
      cache.keepFrom(0);
    }
    ~ThroughKeptFolder() {
      GraphCache::shared().keepIn(std::nullopt);
      GraphCache::shared().keepFrom(GraphCache::kKeptFrom);
    }
    ThroughKeptFolder(const ThroughKeptFolder&) = delete;
    ThroughKeptFolder& operator=(const ThroughKeptFolder&) = delete;
  };

  // Adds a task by the quick road.
  std::optional<ScopeSummary> add(const std::string& title, Date at) const {
    return road().perform(
        [&](Board& on, const ScopeSummary&) {
          return std::optional(std::vector<JournalEvent>{on.add(title, {}, std::nullopt, at)});
        },
        at);
  }
};

// The summary holds the current scope's tasks in progress and its queue in
// board order, nothing of its done tasks, and reads back as it was written,
// to a summary that writes the very same bytes.
TEST_F(SummaryRoadTest, TheSummaryHoldsTheOpenTasksOfTheCurrentScope) {
  const Graph graph = workspace.load().graph();
  const std::optional<ScopeSummary> summary = ScopeSummary::derive(graph, workspace.chosenScope());
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->scope, workspace.chosenScope());
  // Both were started at one moment: the whole board's order decides.
  const std::vector<std::string> active = titles(summary->board.items(Stage::active));
  EXPECT_EQ(active, titles(workspace.currentBoard().items(Stage::active)));
  EXPECT_EQ(std::set<std::string>(active.begin(), active.end()), (std::set<std::string>{"Plan", "Read"}));
  EXPECT_EQ(titles(summary->board.items(Stage::queue)), (std::vector<std::string>{"Write", "Call"}));
  EXPECT_EQ(summary->board.items().size(), 4u);
  EXPECT_TRUE(summary->wholeQueue());
  // Old, done, is in neither part.
  EXPECT_EQ(OvraGraph(summary->graph).nodes(Role::task).size(), 4u);

  const std::optional<ScopeSummary> read = ScopeSummary::decode(summary->encode());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->scope, summary->scope);
  EXPECT_EQ(read->board, summary->board);
  EXPECT_EQ(read->wholeQueue(), summary->wholeQueue());
  EXPECT_EQ(*read, *summary);
  EXPECT_EQ(read->encode(), summary->encode());

  EXPECT_FALSE(ScopeSummary::derive(graph, "no-such-scope").has_value());
  std::string damaged = summary->encode();
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(ScopeSummary::decode(damaged).has_value());
}

// The road holds only while the journal is exactly what the summary was made
// from and the workspace still chooses its scope.
TEST_F(SummaryRoadTest, TheRoadHoldsOnlyForTheVeryJournalAndScope) {
  EXPECT_FALSE(road().read().has_value()) << "nothing kept yet";
  keepSummary();
  ASSERT_TRUE(road().read().has_value());

  const std::string chosen = workspace.chosenScope();
  workspace.setCurrent("elsewhere");
  EXPECT_FALSE(road().read().has_value());
  workspace.setCurrent(chosen);
  ASSERT_TRUE(road().read().has_value());

  // Another writer appends: the summary no longer holds, and an addition
  // by this road writes nothing.
  workspace.perform([](Board& board) {
    return std::vector<JournalEvent>{board.add("Elsewhere", {}, std::nullopt, kNow)};
  });
  const std::string before = journal();
  EXPECT_FALSE(road().read().has_value());
  EXPECT_FALSE(add("Lost?", kNow).has_value());
  EXPECT_EQ(journal(), before);
}

// An addition appends what the whole road appends (a queue task titled as
// given, of the board's task type, and its containment edge from the target),
// refreshes the focus, and keeps the summary holding for the journal as it
// now stands, so that the next command takes the road again.
TEST_F(SummaryRoadTest, AnAdditionAppendsWhatTheWholeRoadDoesAndKeepsTheRoad) {
  keepSummary();
  std::filesystem::remove(data + "/focus.json");
  const std::string twin = temp.file("twin");
  std::filesystem::copy(data, twin);
  const std::size_t before = lines(journal()).size();

  ASSERT_TRUE(add("  Buy milk ", kNow).has_value());
  const Workspace other(twin, fixture::options(kNow));
  other.perform([](Board& board) {
    return std::vector<JournalEvent>{board.add("  Buy milk ", {}, std::nullopt, kNow)};
  });

  const std::vector<GraphEvent> quick = GraphStore(data).load();
  const std::vector<GraphEvent> whole = GraphStore(twin).load();
  ASSERT_EQ(quick.size(), whole.size());
  ASSERT_EQ(quick.size(), before + 2);
  const auto* node = quick[before].change().as<GraphChange::NodeCreated>();
  const auto* twinNode = whole[before].change().as<GraphChange::NodeCreated>();
  ASSERT_NE(node, nullptr);
  ASSERT_NE(twinNode, nullptr);
  EXPECT_EQ(node->type, twinNode->type);
  EXPECT_EQ(node->values, twinNode->values);
  EXPECT_EQ(*node->values.get("title"), JSONValue("Buy milk"));
  EXPECT_EQ(*node->values.get("stage"), JSONValue("queue"));
  const auto* edge = quick[before + 1].change().as<GraphChange::EdgeCreated>();
  const auto* twinEdge = whole[before + 1].change().as<GraphChange::EdgeCreated>();
  ASSERT_NE(edge, nullptr);
  ASSERT_NE(twinEdge, nullptr);
  EXPECT_EQ(edge->type, twinEdge->type);
  EXPECT_EQ(edge->from, twinEdge->from);
  EXPECT_EQ(edge->to, node->id);
  EXPECT_EQ(quick[before].at(), kNow);

  EXPECT_EQ(readBytes(data + "/focus.json"), readBytes(twin + "/focus.json"));
  const Board board = workspace.currentBoard();
  EXPECT_EQ(titles(board.items(Stage::queue)), (std::vector<std::string>{"Write", "Call", "Buy milk"}));

  // The next command takes the road again, and again.
  ASSERT_TRUE(road().read().has_value());
  ASSERT_TRUE(add("Then tea", kNow + 1).has_value());
  EXPECT_EQ(titles(workspace.currentBoard().items(Stage::queue)),
            (std::vector<std::string>{"Write", "Call", "Buy milk", "Then tea"}));
  EXPECT_TRUE(road().read().has_value());
}

// Starting the queue's pick and finishing the focus append what the whole
// road appends, and the summary follows: the started task is in progress,
// the finished one is gone from it.
TEST_F(SummaryRoadTest, StartsAndFinishesAppendWhatTheWholeRoadDoes) {
  keepSummary();
  const std::string twin = temp.file("twin");
  std::filesystem::copy(data, twin);
  const Workspace other(twin, fixture::options(kNow));
  const std::size_t before = lines(journal()).size();

  const auto start = [](Board& on) {
    const QueuePick pick = on.nextPick();
    return std::vector<JournalEvent>{on.move(pick.as<QueuePick::Task>()->item.id, Stage::active, std::nullopt, kNow)};
  };
  const auto finish = [&](Board& on) {
    const std::optional<FocusTask> focus = FocusTask::resolve(on, workspace.chosenScope(), std::nullopt);
    return std::vector<JournalEvent>{on.move(focus->id, Stage::done, std::nullopt, kNow)};
  };
  ASSERT_TRUE(road().perform([&](Board& on, const ScopeSummary&) { return std::optional(start(on)); }, kNow));
  ASSERT_TRUE(road().perform([&](Board& on, const ScopeSummary&) { return std::optional(finish(on)); }, kNow));
  other.perform(start);
  other.perform(finish);

  const std::vector<std::string> quick = lines(journal());
  const std::vector<std::string> whole = lines(readBytes(twin + "/graph.jsonl"));
  ASSERT_EQ(quick.size(), before + 2);
  EXPECT_EQ(std::vector<std::string>(quick.begin() + before, quick.end()),
            std::vector<std::string>(whole.begin() + before, whole.end()));
  EXPECT_EQ(readBytes(data + "/focus.json"), readBytes(twin + "/focus.json"));

  const std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  const Board board = other.currentBoard();
  EXPECT_EQ(titles(summary->board.items(Stage::active)), titles(board.items(Stage::active)));
  EXPECT_EQ(titles(summary->board.items(Stage::queue)), (std::vector<std::string>{"Call"}));
  EXPECT_EQ(titles(board.items(Stage::queue)), (std::vector<std::string>{"Call"}));
}

// A summary of a long queue holds its head only, and keeps it a head: a task
// added behind it is left out of the summary (the whole road finds it last).
TEST_F(SummaryRoadTest, ALongQueueIsHeldByItsHead) {
  workspace.perform([](Board& board) {
    std::vector<JournalEvent> events;
    for (std::size_t i = 0; i < ScopeSummary::kQueueHead; ++i) {
      events.push_back(board.add("More " + std::to_string(i), {}, std::nullopt, kNow - 5));
    }
    return events;
  });
  keepSummary();
  std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_FALSE(summary->wholeQueue());
  const std::vector<std::string> head = titles(summary->board.items(Stage::queue));
  ASSERT_EQ(head.size(), ScopeSummary::kQueueHead);
  EXPECT_EQ(head.front(), "Write");
  EXPECT_EQ(head.back(), "More " + std::to_string(ScopeSummary::kQueueHead - 3));

  ASSERT_TRUE(add("Last of all", kNow).has_value());
  summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(titles(summary->board.items(Stage::queue)), head);
  EXPECT_EQ(titles(workspace.currentBoard().items(Stage::queue)).back(), "Last of all");
}

// What the board widget shows beyond the tasks in progress is the same on the
// summary's board as on the whole board: the queue's length and the number
// and cycle times of the finished tasks.
void expectShownAlike(const ScopeSummary& summary, const Board& whole) {
  const Calendar utc(TimeZone::utc());
  const Date now = currentDate();
  const FlowMetrics onPart(summary.board, now, utc);
  const FlowMetrics onWhole(whole, now, utc);
  EXPECT_EQ(summary.board.count(Stage::queue), whole.count(Stage::queue));
  EXPECT_EQ(onPart.finishedCount(), onWhole.finishedCount());
  EXPECT_EQ(onPart.cycleTimes(), onWhole.cycleTimes());
}

// The summary of a long queue and of finished tasks tells the queue's length
// and the finished tasks' cycle times as the whole board does, also after
// the quick road started and finished tasks.
TEST_F(SummaryRoadTest, TheSummaryTellsWhatTheWidgetShows) {
  workspace.perform([](Board& board) {
    std::vector<JournalEvent> events;
    for (std::size_t i = 0; i < ScopeSummary::kQueueHead; ++i) {
      events.push_back(board.add("More " + std::to_string(i), {}, std::nullopt, kNow - 5));
    }
    events.push_back(board.move(board.items(Stage::active).front().id, Stage::done, std::nullopt, kNow - 20));
    return events;
  });
  keepSummary();
  std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->board.count(Stage::queue), static_cast<std::int64_t>(ScopeSummary::kQueueHead) + 2);
  expectShownAlike(*summary, workspace.currentBoard());
  // The tasks in progress started before the epoch (the first batch's
  // moment): none of those finished counts.
  EXPECT_EQ(FlowMetrics(summary->board, kNow, Calendar(TimeZone::utc())).cycleTimes(), std::nullopt);

  const auto quickly = [&](const std::function<JournalEvent(Board&)>& action, Date at) {
    return road().perform(
        [&](Board& on, const ScopeSummary&) { return std::optional(std::vector<JournalEvent>{action(on)}); }, at);
  };
  const auto finishAt = [](Date at) {
    return [at](Board& on) { return on.move(on.inProgress().back().id, Stage::done, std::nullopt, at); };
  };
  const auto startAt = [](Date at) {
    return [at](Board& on) {
      return on.move(on.nextPick().as<QueuePick::Task>()->item.id, Stage::active, std::nullopt, at);
    };
  };
  // Finishing one that started before the epoch; then one started and
  // finished 70 seconds later, and one 90 seconds later.
  ASSERT_TRUE(quickly(finishAt(kNow + 20), kNow + 20));
  ASSERT_TRUE(quickly(startAt(kNow + 30), kNow + 30));
  ASSERT_TRUE(quickly(finishAt(kNow + 100), kNow + 100));
  ASSERT_TRUE(quickly(startAt(kNow + 110), kNow + 110));
  ASSERT_TRUE(quickly(finishAt(kNow + 200), kNow + 200));
  summary = road().read();
  ASSERT_TRUE(summary.has_value());
  expectShownAlike(*summary, workspace.currentBoard());
  const FlowMetrics metrics(summary->board, kNow + 200, Calendar(TimeZone::utc()));
  EXPECT_EQ(metrics.finishedCount(), 2);
  EXPECT_EQ(metrics.cycleTimes(), (Percentiles<double>{70, 90, 90}));
  EXPECT_EQ(summary->board.count(Stage::queue), static_cast<std::int64_t>(ScopeSummary::kQueueHead));
}

// A board action on the whole road keeps the summary for the journal as it
// now stands, as the quick road does, so that a script's next commands take
// the quick road: the tasks in progress and the queue's head as a full replay
// shows them, without a task the action added. An action that changes
// anything else, or moves a task it added, keeps nothing.
TEST_F(SummaryRoadTest, AWholeRoadWriteKeepsTheRoadForTheNextCommand) {
  const ThroughKeptFolder through(*this);
  GraphCache& cache = GraphCache::shared();
  const auto fullReplay = [&] {
    cache.invalidate(workspace.journal());
    return workspace.currentBoard();
  };
  const auto start = [](Board& on) {
    const QueuePick pick = on.nextPick();
    return std::vector<JournalEvent>{on.move(pick.as<QueuePick::Task>()->item.id, Stage::active, std::nullopt, kNow)};
  };
  ASSERT_FALSE(road().read().has_value());

  workspace.perform([](Board& on) { return std::vector<JournalEvent>{on.add("Buy milk", {}, std::nullopt, kNow)}; });
  std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(titles(summary->board.items(Stage::queue)), (std::vector<std::string>{"Write", "Call"}));
  EXPECT_FALSE(summary->wholeQueue());

  workspace.perform(start);
  summary = road().read();
  ASSERT_TRUE(summary.has_value());
  const Board whole = fullReplay();
  EXPECT_EQ(summary->board.items(Stage::active), whole.items(Stage::active));
  EXPECT_EQ(titles(summary->board.items(Stage::active)).size(), 3u);
  // Read back from the journal, the earlier addition is in the head now.
  EXPECT_EQ(summary->board.items(Stage::queue), whole.items(Stage::queue));
  EXPECT_EQ(titles(summary->board.items(Stage::queue)), (std::vector<std::string>{"Call", "Buy milk"}));
  expectShownAlike(*summary, whole);

  // The quick road goes on from it.
  ASSERT_TRUE(add("Then tea", kNow + 1).has_value());
  EXPECT_EQ(titles(fullReplay().items(Stage::queue)), (std::vector<std::string>{"Call", "Buy milk", "Then tea"}));

  const auto keepsNothing = [&](const std::function<std::vector<JournalEvent>(Board&)>& action) {
    cache.invalidate(workspace.journal());
    workspace.perform(action);
    return !road().read().has_value();
  };
  EXPECT_TRUE(keepsNothing([](Board& on) {
    const UUID id = on.items(Stage::queue).front().id;
    return std::vector<JournalEvent>{*on.rename(id, "Call back", kNow)};
  }));
  EXPECT_TRUE(keepsNothing([](Board& on) {
    JournalEvent added = on.add("Rush", {}, std::nullopt, kNow);
    JournalEvent moved = on.move(*added.change.taskID(), Stage::waiting, std::nullopt, kNow);
    return std::vector<JournalEvent>{std::move(added), std::move(moved)};
  }));
  // After an addition or a move the road holds again.
  workspace.perform([](Board& on) { return std::vector<JournalEvent>{on.add("Later", {}, std::nullopt, kNow)}; });
  EXPECT_TRUE(road().read().has_value());
}

// A summary kept after a whole-road start of a queue one longer than its
// head holds one task fewer than the queue, and says so: the queue's pick
// beyond the head is not taken for "no task to start".
TEST_F(SummaryRoadTest, AWholeRoadStartKeepsTheQueueTheHeadLeavesOut) {
  workspace.perform([](Board& board) {
    std::vector<JournalEvent> events;
    for (std::size_t i = 0; i + 1 < ScopeSummary::kQueueHead; ++i) {
      events.push_back(board.add("More " + std::to_string(i), {}, std::nullopt, kNow - 5));
    }
    return events;
  });
  const ThroughKeptFolder through(*this);
  GraphCache& cache = GraphCache::shared();
  ASSERT_EQ(workspace.currentBoard().count(Stage::queue), static_cast<std::int64_t>(ScopeSummary::kQueueHead) + 1);
  workspace.perform([](Board& on) {
    return std::vector<JournalEvent>{
        on.move(on.nextPick().as<QueuePick::Task>()->item.id, Stage::active, std::nullopt, kNow)};
  });
  const std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  cache.invalidate(workspace.journal());
  const std::int64_t queued = workspace.currentBoard().count(Stage::queue);
  EXPECT_EQ(queued, static_cast<std::int64_t>(ScopeSummary::kQueueHead));
  EXPECT_EQ(summary->board.countHeld(Stage::queue), queued - 1);
  EXPECT_FALSE(summary->wholeQueue());
}

// A queued task whose node stores a start (written by another program, or
// left on a task moved back to the queue) starts, in a full replay, at that
// stored start, three days back, not at the moment of its move. A summary
// kept after the start, by the whole road with none to go by or by the quick
// road, shows the start the replay shows, or none is kept; once the task is
// in progress, a summary is made again and shows it too.
TEST_F(SummaryRoadTest, AStoredStartIsTakenAsAFullReplayTakesIt) {
  const ThroughKeptFolder through(*this);
  GraphCache& cache = GraphCache::shared();
  const Date stored = kNow - 3 * 86400;
  const auto fullReplay = [&] {
    cache.invalidate(workspace.journal());
    return workspace.currentBoard();
  };
  const auto idOf = [&](const std::string& title) {
    const Board board = fullReplay();
    for (const auto& [id, item] : board.items()) {
      if (item.title() == title) return id;
    }
    ADD_FAILURE() << title;
    return UUID();
  };
  const auto storeStart = [&](const std::string& title) {
    const JSONObject values{{"_startedAt", TaskDate::momentString(stored)}};
    workspace.perform({GraphChange::nodePatched(GraphID(idOf(title)), values)}, kNow - 5);
  };
  // The summary a keeper derives from the journal as it stands, when any.
  const auto keepIfDerived = [&] {
    if (!ScopeSummary::derive(workspace.load().graph(), workspace.chosenScope())) return false;
    keepSummary();
    return true;
  };
  // By the quick road when a summary holds, else by the whole road.
  const auto act = [&](const std::function<JournalEvent(Board&)>& action, Date at) {
    const auto events = [&](Board& on) { return std::vector<JournalEvent>{action(on)}; };
    if (!road().perform([&](Board& on, const ScopeSummary&) { return std::optional(events(on)); }, at)) {
      workspace.perform(events);
    }
  };
  const auto startPick = [](Board& on) {
    return on.move(on.nextPick().as<QueuePick::Task>()->item.id, Stage::active, std::nullopt, kNow);
  };
  const auto expectStartedAsReplayed = [&](const std::string& title) {
    const Board whole = fullReplay();
    const Item& started = whole.items().at(idOf(title));
    EXPECT_EQ(started.stage, Stage::active);
    EXPECT_EQ(started.startedAt, stored);
    if (const std::optional<ScopeSummary> summary = road().read()) {
      EXPECT_EQ(summary->board.items(Stage::active), whole.items(Stage::active));
    }
  };

  // Write, the pick, by the whole road with no summary to go by.
  storeStart("Write");
  ASSERT_FALSE(road().read().has_value());
  act(startPick, kNow);
  expectStartedAsReplayed("Write");
  // Finished, it leaves the tasks in progress.
  const UUID write = idOf("Write");
  act([&](Board& on) { return on.move(write, Stage::done, std::nullopt, kNow); }, kNow);

  // Call, the pick now, by the quick road where a summary is kept.
  storeStart("Call");
  keepIfDerived();
  act(startPick, kNow);
  expectStartedAsReplayed("Call");

  // In progress, its stored start is the board's: the keeper makes a
  // summary again.
  ASSERT_TRUE(keepIfDerived());
  ASSERT_TRUE(road().read().has_value());
  expectStartedAsReplayed("Call");
}

// A journal moved away is not on the road, though its summary is still kept:
// the road creates no journal, and the whole road then imports the older
// files the folder holds rather than finding an empty journal.
TEST_F(SummaryRoadTest, AMissingJournalIsLeftToTheWholeRoad) {
  keepSummary();
  ASSERT_TRUE(road().read().has_value());
  const std::string chosen = workspace.chosenScope();
  std::filesystem::rename(data + "/graph.jsonl", temp.file("moved.jsonl"));
  BoardCatalog older = BoardCatalog::standard();
  older.spaces.push_back(SpaceInfo{"s2", "Second", std::nullopt});
  older.boards.push_back(BoardInfo{"b2", "Work", "s2", std::nullopt, std::nullopt});
  older.save(data);
  ASSERT_EQ(workspace.chosenScope(), chosen) << "the summary is still of the scope chosen";

  EXPECT_FALSE(road().read().has_value());
  EXPECT_FALSE(add("Lost?", kNow).has_value());
  EXPECT_FALSE(std::filesystem::exists(data + "/graph.jsonl"));

  const OvraGraph imported = workspace.load();
  const std::optional<Node> work = imported.graph().node(GraphID("b2"));
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(*work->values.get("title"), JSONValue("Work"));
}

// The number of the `commands` additions (`add` of its number: whether it
// took the road), run in processes of their own at once, that took the
// road; all are started while the journal's lock is held, so that all of
// them read the summary before any of them appends, and wait for each
// other's lock. Fails the test when they did not all come to wait: then
// they did not run together.
int quickOfAdditionsAtOnce(const Workspace& workspace, const std::function<bool(int)>& add, int commands) {
  std::vector<pid_t> children;
  {
    const GraphStore::Session holding = workspace.journal().openSession();
    struct stat journal {};
    EXPECT_EQ(::fstat(holding.descriptor(), &journal), 0);
    for (int i = 0; i < commands; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        int status = 2;
        try {
          status = add(i) ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
      }
      children.push_back(pid);
    }
    // Until every one waits for the lock (the kernel lists the waiters), at
    // most ten seconds.
    const std::string inode = std::string(":").append(std::to_string(journal.st_ino)) + " ";
    int waiting = 0;
    for (int tries = 0; tries < 1000 && waiting < commands; ++tries) {
      if (tries > 0) ::usleep(10000);
      std::ifstream locks("/proc/locks");
      waiting = 0;
      for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++waiting;
      }
    }
    EXPECT_GE(waiting, commands) << "only " << waiting << " of the " << commands
                                 << " commands came to wait for the journal's lock within ten seconds";
  }
  int quick = 0;
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "an addition failed";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++quick;
  }
  return quick;
}

// Commands started together wait for each other's lock; each one that finds
// the summary it read outrun by the one before goes on from the summary that
// one kept. All of them take the road, nothing is lost, and the summary
// still shows what the whole board does.
TEST_F(SummaryRoadTest, CommandsStartedTogetherAllTakeTheRoad) {
  keepSummary();
  constexpr int kCommands = 8;
  // Each takes the whole road where the quick one does not hold, as the
  // commands do.
  const int quick = quickOfAdditionsAtOnce(
      workspace,
      [&](int i) {
        const std::string title = "At once " + std::to_string(i);
        if (add(title, kNow + i)) return true;
        workspace.perform(
            [&](Board& on) { return std::vector<JournalEvent>{on.add(title, {}, std::nullopt, kNow + i)}; });
        return false;
      },
      kCommands);
  EXPECT_EQ(quick, kCommands);

  const Board whole = workspace.currentBoard();
  std::set<std::string> queued;
  for (const std::string& title : titles(whole.items(Stage::queue))) queued.insert(title);
  for (int i = 0; i < kCommands; ++i) EXPECT_TRUE(queued.contains("At once " + std::to_string(i))) << i;
  EXPECT_EQ(whole.count(Stage::queue), 2 + kCommands);
  const std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  expectShownAlike(*summary, whole);
}

// Choosing another scope keeps the summary of that scope at once, so that
// the next command takes the road without waiting for the keeper after the
// choice; that keeper still renews it, though the journal and its kept state
// did not change; choosing the same one again has it do nothing.
TEST_F(SummaryRoadTest, ChoosingAnotherScopeKeepsItsSummary) {
  const ThroughKeptFolder through(*this);
  GraphCache& cache = GraphCache::shared();
  cache.settleWithin(std::chrono::milliseconds(0));
  cache.keepBeside(std::string(ScopeSummary::kName), [this](const Graph& graph) {
    std::optional<ScopeSummary> summary = ScopeSummary::derive(graph, workspace.chosenScope());
    return summary ? std::optional(summary->encode()) : std::nullopt;
  });
  struct Restore {
    ~Restore() {
      GraphCache& cache = GraphCache::shared();
      cache.keepBeside(std::string(ScopeSummary::kName), [](const Graph&) { return std::nullopt; });
      cache.settleWithin(GraphCache::kSettleWithin);
    }
  } restore;
  workspace.perform(fixture::boardChanges("b2", "space:main"), kNow);
  workspace.load();
  cache.keep();
  ASSERT_TRUE(road().read().has_value());
  EXPECT_FALSE(cache.keepDue());

  workspace.select("b2");
  std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->scope, "b2");
  EXPECT_TRUE(summary->board.items().empty());
  EXPECT_TRUE(cache.keepDue());
  const std::optional<KeptState::Beside> chosen = kept.readBeside(data + "/graph.jsonl", ScopeSummary::kName);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_FALSE(chosen->prefix.status.has_value());
  cache.keep();
  // The keeper's renewal: the same scope's summary, now with the journal's
  // settled status.
  const std::optional<KeptState::Beside> renewed = kept.readBeside(data + "/graph.jsonl", ScopeSummary::kName);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_TRUE(renewed->prefix.status.has_value());
  summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->scope, "b2");
  EXPECT_TRUE(summary->board.items().empty());
  EXPECT_FALSE(cache.keepDue());

  // Choosing the scope already chosen leaves its summary standing: the
  // keeper has nothing to make again.
  workspace.select("b2");
  EXPECT_TRUE(road().read().has_value());
  EXPECT_FALSE(cache.keepDue());
}

// Finishing a task that blocks a queue task frees it: the next pick of the
// summary is the one of the whole board.
TEST_F(SummaryRoadTest, FinishingABlockerFreesTheTaskItBlocks) {
  const Board start = workspace.currentBoard();
  const auto id = [&](const std::string& title) {
    for (const auto& [key, item] : start.items()) {
      if (item.title() == title) return GraphID(key.uuidString());
    }
    ADD_FAILURE() << title;
    return GraphID("");
  };
  const OvraGraph graph = workspace.load();
  workspace.perform(graph.addDependency(id("Write"), id("Plan")), kNow - 5);
  keepSummary();
  const auto pickOf = [](const Board& board) {
    const QueuePick pick = board.nextPick();
    return pick.as<QueuePick::Task>() == nullptr ? std::string() : pick.as<QueuePick::Task>()->item.title();
  };
  ASSERT_EQ(pickOf(workspace.currentBoard()), "Call");
  ASSERT_EQ(pickOf(road().read()->board), "Call");

  const UUID plan = *UUID::parse(id("Plan").rawValue());
  ASSERT_TRUE(road().perform(
      [&](Board& on, const ScopeSummary&) {
        return std::optional(std::vector<JournalEvent>{on.move(plan, Stage::done, std::nullopt, kNow)});
      },
      kNow));
  EXPECT_EQ(pickOf(workspace.currentBoard()), "Write");
  const std::optional<ScopeSummary> summary = road().read();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(pickOf(summary->board), "Write");
}

// A title the board refuses fails as it fails on the whole road, and nothing
// is written.
TEST_F(SummaryRoadTest, ARefusedAdditionFailsAsOnTheWholeRoadAndWritesNothing) {
  keepSummary();
  const std::string before = journal();
  std::optional<OvraCoreError> quick;
  try {
    add(" \n ", kNow);
  } catch (const OvraCoreError& error) {
    quick = error;
  }
  std::optional<OvraCoreError> whole;
  try {
    workspace.perform([](Board& board) {
      return std::vector<JournalEvent>{board.add(" \n ", {}, std::nullopt, kNow)};
    });
  } catch (const OvraCoreError& error) {
    whole = error;
  }
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(*quick, *whole);
  EXPECT_EQ(journal(), before);
  EXPECT_TRUE(road().read().has_value());
}

}  // namespace
}  // namespace ovra
