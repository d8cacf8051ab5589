// The quick road of the current scope: a summary answers and adds as the
// whole graph does, and only while the journal holds exactly the bytes it was
// made from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/ovra_graph_board.h"
#include "graph/graph_store.h"
#include "graph/kept_state.h"
#include "model/ovra_core_error.h"
#include "platform/sha256.h"
#include "workspace/focus_task.h"
#include "workspace/scope_summary.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"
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
    prefix.pieces.push_back(KeptState::Piece{prefix.offset, SHA256::hash(bytes)});
    ASSERT_TRUE(kept.writeBeside(data + "/graph.jsonl", ScopeSummary::kName,
                                 KeptState::Beside{prefix, summary->encode()}));
  }

  SummaryRoad road() const { return SummaryRoad(workspace, kept); }
};

// The summary holds the current scope's active tasks in board order and
// nothing of its queue or done tasks, and reads back as it was written.
TEST_F(SummaryRoadTest, TheSummaryHoldsTheActiveTasksOfTheCurrentScope) {
  const Graph graph = workspace.load().graph();
  const std::optional<ScopeSummary> summary = ScopeSummary::derive(graph, workspace.chosenScope());
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->scope, workspace.chosenScope());
  const Board whole = workspace.currentBoard();
  EXPECT_EQ(titles(summary->board.items(Stage::active)), titles(whole.items(Stage::active)));
  EXPECT_EQ(titles(summary->board.items(Stage::active)).size(), 2u);
  EXPECT_EQ(summary->board.items().size(), 2u);
  // No task, comment or note of the graph is in its catalogue part.
  EXPECT_LT(summary->graph.nodes().size(), graph.nodes().size() - 4);

  const std::optional<ScopeSummary> read = ScopeSummary::decode(summary->encode());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->scope, summary->scope);
  EXPECT_EQ(read->board.items(Stage::active), summary->board.items(Stage::active));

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
  EXPECT_FALSE(road().add("Lost?", kNow).has_value());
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

  ASSERT_TRUE(road().add("  Buy milk ", kNow).has_value());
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
  ASSERT_TRUE(road().add("Then tea", kNow + 1).has_value());
  EXPECT_EQ(titles(workspace.currentBoard().items(Stage::queue)),
            (std::vector<std::string>{"Write", "Call", "Buy milk", "Then tea"}));
  EXPECT_TRUE(road().read().has_value());
}

// A title the board refuses fails as it fails on the whole road, and nothing
// is written.
TEST_F(SummaryRoadTest, ARefusedAdditionFailsAsOnTheWholeRoadAndWritesNothing) {
  keepSummary();
  const std::string before = journal();
  std::optional<OvraCoreError> quick;
  try {
    road().add(" \n ", kNow);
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
