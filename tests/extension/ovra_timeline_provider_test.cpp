// The timeline provider on a real workspace folder: the entries it gives,
// the board and name they show, and what it gives when the folder is missing.
#include "extension/ovra_timeline_provider.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "extension/intent_fixture.h"
#include "extension/intent_runner.h"
#include "extension/task_intents.h"
#include "extension/widget_views.h"
#include "journal/graph_cache.h"
#include "journal/kept_state.h"
#include "workspace/summary_road.h"

namespace ovra {
namespace {

using testing::IntentTest;

Date clock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

class ProviderTest : public IntentTest {
 protected:
  Timeline<OvraEntry> timeline(bool preview = false) const {
    std::optional<Timeline<OvraEntry>> got;
    int calls = 0;
    provider_.getTimeline(TimelineContext{WidgetFamily::systemLarge, preview},
                          [&](const Timeline<OvraEntry>& t) {
                            got = t;
                            ++calls;
                          });
    EXPECT_EQ(calls, 1);
    return *got;
  }
  OvraEntry snapshot(bool preview) const {
    std::optional<OvraEntry> got;
    int calls = 0;
    provider_.getSnapshot(TimelineContext{WidgetFamily::systemSmall, preview}, [&](const OvraEntry& e) {
      got = e;
      ++calls;
    });
    EXPECT_EQ(calls, 1);
    return *got;
  }
  void add(const std::string& title) {
    AddTaskIntent intent;
    intent.taskTitle = title;
    intent.perform();
  }
  // Points the data home below a plain file, so no folder can be made.
  void loseTheFolder() {
    writeFileAtomically(temp_.file("plain"), "x");
    ::setenv("XDG_DATA_HOME", temp_.file("plain/data").c_str(), 1);
  }

  OvraTimelineProvider provider_;
};

// The sample: two active tasks, one waiting, one queued, three days old.
void expectSample(const OvraEntry& entry) {
  const Board& board = entry.board();
  std::vector<std::string> active, waiting, queue;
  for (const Item& item : board.items(Stage::active)) active.push_back(item.title());
  for (const Item& item : board.items(Stage::waiting)) waiting.push_back(item.title());
  for (const Item& item : board.items(Stage::queue)) queue.push_back(item.title());
  // Added at one moment, so their order among themselves is the identifiers'.
  std::sort(active.begin(), active.end());
  EXPECT_EQ(active, (std::vector<std::string>{"Fix login bug", "Quarterly report"}));
  EXPECT_EQ(waiting, (std::vector<std::string>{"Reply to Tovin"}));
  EXPECT_EQ(queue, (std::vector<std::string>{"Plan the trip"}));
  EXPECT_EQ(board.items().size(), 4u);
  for (const Item& item : board.inProgress()) EXPECT_NEAR(*item.age(entry.date), 259200, 5);
}

TEST_F(ProviderTest, TwelveEntriesHalfAnHourApartReloadedAtTheEnd) {
  add("Alpha");
  StartNextTaskIntent().perform();
  const Date before = clock();
  const Timeline<OvraEntry> t = timeline();
  const Date after = clock();
  EXPECT_EQ(t.policy, TimelineReloadPolicy::atEnd);
  ASSERT_EQ(t.entries.size(), 12u);
  const Date start = t.entries.front().date;
  EXPECT_GE(start, before);
  EXPECT_LE(start, after);
  for (std::size_t k = 0; k < t.entries.size(); ++k) {
    const OvraEntry& entry = t.entries[k];
    EXPECT_EQ(entry.date, start + 1800.0 * double(k));
    // The metrics are those of the entry's own moment.
    EXPECT_EQ(entry.metrics.now(), entry.date);
    ASSERT_EQ(entry.board().inProgress().size(), 1u);
    EXPECT_EQ(entry.board().inProgress().front().title(), "Alpha");
    EXPECT_EQ(entry.boardName, std::nullopt) << "a single board has no name";
  }
  EXPECT_EQ(t.entries.back().date - start, 19800);
}

TEST_F(ProviderTest, APlaceholderIsAlwaysTheSampleARealTimelineNever) {
  const OvraEntry placeholder = provider_.placeholder(TimelineContext{});
  expectSample(placeholder);
  EXPECT_EQ(placeholder.boardName, std::nullopt);
  EXPECT_EQ(placeholder.rhythm, Rhythm::standard());

  // An empty workspace: real entries are empty, the preview snapshot is the sample.
  for (const OvraEntry& entry : timeline(true).entries) EXPECT_TRUE(entry.board().items().empty());
  EXPECT_TRUE(snapshot(false).board().items().empty());
  expectSample(snapshot(true));

  // A preview of a board with tasks shows the tasks.
  add("Real");
  const OvraEntry preview = snapshot(true);
  ASSERT_EQ(preview.board().items().size(), 1u);
  EXPECT_EQ(preview.board().items().begin()->second.title(), "Real");
}

TEST_F(ProviderTest, TheNameShowsOnlyWithMoreThanOneBoard) {
  add("Alpha");
  EXPECT_EQ(snapshot(false).boardName, std::nullopt);
  addBoard("board:garden", "Garden");
  EXPECT_EQ(snapshot(false).boardName, "Main");
  EXPECT_EQ(timeline().entries.back().boardName, "Main");
  IntentRunner::select("board:garden");
  EXPECT_EQ(snapshot(false).boardName, "Garden");
  IntentRunner::select("workspace");
  const OvraEntry all = snapshot(false);
  EXPECT_EQ(all.boardName, "All Spaces");
  EXPECT_EQ(all.board().items().size(), 1u) << "all boards hold the one task";
}

TEST_F(ProviderTest, TheRhythmComesFromTheSharedRoot) {
  writeFileAtomically(joinPath(folder(), "rhythm.json"), R"({"attentionDays": 2, "stuckDays": 4})");
  Rhythm expected = Rhythm::standard();
  expected.attentionDays = 2;
  expected.stuckDays = 4;
  EXPECT_EQ(snapshot(false).rhythm, expected);
  for (const OvraEntry& entry : timeline().entries) EXPECT_EQ(entry.rhythm, expected);
  EXPECT_EQ(provider_.placeholder(TimelineContext{}).rhythm, Rhythm::standard());
}

TEST_F(ProviderTest, NoFolderOrADamagedJournalGivesAnEmptyBoardWithoutName) {
  addBoard("board:garden", "Garden");
  add("Alpha");
  // A damaged journal.
  writeFileAtomically(joinPath(folder(), "graph.jsonl"), journal() + "{\"at\":\n");
  for (const OvraEntry& entry : timeline().entries) {
    EXPECT_TRUE(entry.board().items().empty());
    EXPECT_EQ(entry.boardName, std::nullopt);
  }
  loseTheFolder();
  const Timeline<OvraEntry> lost = timeline();
  ASSERT_EQ(lost.entries.size(), 12u);
  for (const OvraEntry& entry : lost.entries) {
    EXPECT_TRUE(entry.board().items().empty());
    EXPECT_EQ(entry.boardName, std::nullopt);
    EXPECT_EQ(entry.board().limits.active, 3);
    EXPECT_EQ(entry.rhythm, Rhythm::standard());
  }
  EXPECT_TRUE(snapshot(false).board().items().empty());
  expectSample(snapshot(true));
  expectSample(provider_.placeholder(TimelineContext{}));
}

// With a kept folder, as the host has: the whole road's writes keep the
// current scope's summary beside the journal, and the quick road goes on
// from it.
class ProviderWithSummaryTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    GraphCache& cache = GraphCache::shared();
    cache.invalidate(workspace().journal());
    cache.keepIn(kept_);
    cache.keepFrom(0);
  }
  void TearDown() override {
    GraphCache::shared().keepIn(std::nullopt);
    GraphCache::shared().keepFrom(GraphCache::kKeptFrom);
    ProviderTest::TearDown();
  }
  // Whether the quick road holds: a summary is kept for the journal as it
  // stands.
  bool summaryHolds() const { return SummaryRoad(workspace(), kept_).read().has_value(); }
  std::vector<std::string> large() const { return view::texts(LargeView{snapshot(false)}.body()); }

  KeptState kept_{temp_.file("kept")};
};

// After quick writes the summary's queue head may hold fewer of the queue's
// first tasks than the large widget lists (additions stay behind it, starts
// take from it): the widget then lists them as the whole road does.
TEST_F(ProviderWithSummaryTest, TheLargeWidgetListsTheQueuesFirstTasksWhateverTheHeadHolds) {
  const std::string nothing = "Nothing in progress. Take a task from the queue.";
  // Three tasks finished, then two added.
  for (const char* title : {"Write the report", "Plan the trip", "Read the paper"}) add(title);
  for (int i = 0; i < 3; ++i) {
    StartNextTaskIntent().perform();
    FinishFocusTaskIntent().perform();
  }
  add("Buy milk");
  add("Call the plumber");
  ASSERT_TRUE(summaryHolds());
  EXPECT_EQ(large(), (std::vector<std::string>{"In Progress", "0 of 3", nothing, "Queue", "2", "Buy milk",
                                               "Call the plumber", "Most tasks finish within 1m"}));

  // Starts that take the head below four rows of a longer queue.
  for (const char* title : {"Fix the tap", "Mow the lawn", "Pay the bill"}) add(title);
  StartNextTaskIntent().perform();
  add("Book the flight");
  StartNextTaskIntent().perform();
  ASSERT_TRUE(summaryHolds());
  const std::vector<std::string> shown = large();
  const std::vector<std::string> queue(std::find(shown.begin(), shown.end(), "Queue"), shown.end());
  EXPECT_EQ(queue, (std::vector<std::string>{"Queue", "4", "Fix the tap", "Mow the lawn", "Pay the bill",
                                             "Book the flight", "Most tasks finish within 1m"}));
}

}  // namespace
}  // namespace ovra
