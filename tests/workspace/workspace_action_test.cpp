// Board actions through the workspace: one append at one moment, nothing
// written when the body or the batch fails, the focus re-resolved, and the
// selection of a scope.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/ovra_graph_board.h"
#include "journal/graph_store.h"
#include "model/markup.h"
#include "platform/file_fault_env.h"
#include "workspace/focus_task.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::Op;
using testing::readBytes;

// The moments of the journal's events from `from` on, each once.
std::vector<Date> momentsFrom(const std::string& folder, std::size_t from) {
  const std::vector<GraphEvent> events = GraphStore(folder).load();
  std::vector<Date> moments;
  for (std::size_t i = from; i < events.size(); ++i) {
    // Only neighbouring moments are compared, so 5, 5, 6, 5 gives 5, 6, 5. A comparison with a
    // one-element list therefore fails on a single stray event, and also when nothing was appended
    // from `from` on.
    if (moments.empty() || moments.back() != events[i].at()) moments.push_back(events[i].at());
  }
  return moments;
}

// An empty result means the task is not among the board's items, which keeps a missing task apart
// from one in any stage.
std::optional<Stage> stageOf(const Board& board, const UUID& id) {
  auto found = board.items().find(id);
  if (found == board.items().end()) return std::nullopt;
  return found->second.stage;
}

class WorkspaceAction : public fixture::FaultyWorkspace {
 protected:
  std::string focus() const { return readBytes(folder.file("focus.json")); }

  // The moment a body gives its events: just after the clock's last reading,
  // as a body reading the time itself would.
  Date bodyMoment() const { return clock + 0.5; }

  // Adds tasks with these titles to the current scope's board; their ids.
  std::vector<UUID> addTasks(const std::vector<std::string>& titles) {
    // The body returns its events paired with a value: the events go to the journal, and the value
    // comes back out of perform.
    return workspace.perform([&](Board& board) {
      std::vector<JournalEvent> events;
      std::vector<UUID> ids;
      for (const std::string& title : titles) {
        // Half a second off the clock on purpose: a test that then finds exactly `clock` in the
        // journal knows the body's moment was replaced.
        events.push_back(board.add(title, {}, std::nullopt, bodyMoment()));
        ids.push_back(*events.back().change.taskID());
      }
      return std::pair(std::move(events), std::move(ids));
    });
  }

  // Errors from board.move pass out through perform to the caller, which the limit test relies on.
  void start(const UUID& id, Stage to = Stage::active) {
    workspace.perform([&](Board& board) {
      return std::vector<JournalEvent>{board.move(id, to, std::nullopt, bodyMoment())};
    });
  }
};

TEST_F(WorkspaceAction, AnAddIsOneWriteWhoseLinesCarryOneMoment) {
  (void)workspace.load();
  const std::size_t before = GraphStore(folder.path()).load().size();
  // Reset after the load and the count above, so that the number of writes below belongs to the
  // add alone.
  env.resetCounts();
  const std::vector<UUID> ids = addTasks({"Write"});
  EXPECT_EQ(env.calls(Op::write), 1);  // the journal's; no focus to write
  // One add must leave at least two events, otherwise the check for a shared moment would have
  // nothing to compare.
  ASSERT_GT(GraphStore(folder.path()).load().size(), before + 1);
  EXPECT_EQ(momentsFrom(folder.path(), before), std::vector<Date>{clock});
  const Board board = workspace.currentBoard();
  ASSERT_EQ(board.items().size(), 1u);
  EXPECT_EQ(board.items().at(ids[0]).title(), "Write");
  EXPECT_EQ(board.items().at(ids[0]).stage, Stage::queue);
}

TEST_F(WorkspaceAction, ABodyThatThrowsLeavesJournalAndFocusUntouched) {
  const std::vector<UUID> ids = addTasks({"a", "b"});
  start(ids[0]);
  // Without a focus on disk, the comparison at the end would hold even if nothing had been
  // preserved.
  ASSERT_FALSE(focus().empty());
  const std::string journalBefore = journal();
  const std::string focusBefore = focus();
  // The return type is spelled out because a body that only throws would be deduced as returning
  // void. The board is changed twice before the throw, so the test covers discarded changes and
  // not just an idle body.
  EXPECT_THROW(workspace.perform([&](Board& board) -> std::vector<JournalEvent> {
    board.move(ids[0], Stage::done, std::nullopt, bodyMoment());
    board.add("c", {}, std::nullopt, bodyMoment());
    throw OvraCoreError::emptyTitle();
  }),
               OvraCoreError);
  EXPECT_EQ(journal(), journalBefore);
  EXPECT_EQ(focus(), focusBefore);
  // The list is exact, so a temporary file left behind fails the test too.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"focus.json", "graph.jsonl"}));
}

TEST_F(WorkspaceAction, AMoveBeyondTheLimitFailsAndWritesNothing) {
  const std::vector<UUID> ids = addTasks({"a", "b", "c", "d"});
  // Three starts fill the limit of 3 for active tasks, and the fourth is the first to exceed it.
  for (int i = 0; i < 3; ++i) start(ids[i]);
  const std::string before = journal();
  try {
    start(ids[3]);
    FAIL() << "started";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e, OvraCoreError::limitReached(Stage::active, 3));
  }
  EXPECT_EQ(journal(), before);
}

TEST_F(WorkspaceAction, NoEventsAppendNothingButTheFocusIsRefreshed) {
  const std::vector<UUID> ids = addTasks({"a", "b"});
  start(ids[0]);
  start(ids[1]);
  // Leaves "a" as the only active task, so the refreshed focus has one possible answer.
  start(ids[1], Stage::waiting);
  // A chosen focus on a task that is no longer active.
  FocusTask::store(FocusTask{"main", ids[1], "b", true}, folder.open());
  const std::string before = journal();
  const int result =
      workspace.perform([](Board&) { return std::pair(std::vector<JournalEvent>{}, 7); });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(journal(), before);
  EXPECT_EQ(FocusTask::load(folder.open()), (FocusTask{"main", ids[0], "a", false}));
}

TEST_F(WorkspaceAction, ChosenFocusFollowsItsTaskAndScope) {
  const std::vector<UUID> ids = addTasks({"a", "b", "c"});
  start(ids[0]);
  start(ids[1]);
  // Both tasks are active, but "a" was started first, and an unchosen focus stays with the
  // earliest.
  EXPECT_EQ(FocusTask::load(folder.open()), (FocusTask{"main", ids[0], "a", false}));
  FocusTask::store(FocusTask{"main", ids[1], "b", true}, folder.open());
  start(ids[2]);  // still active: kept
  EXPECT_EQ(FocusTask::load(folder.open()), (FocusTask{"main", ids[1], "b", true}));
  start(ids[1], Stage::done);  // no longer active: the earliest active
  EXPECT_EQ(FocusTask::load(folder.open()), (FocusTask{"main", ids[0], "a", false}));

  // Another scope: a chosen focus for "main" does not carry over.
  FocusTask::store(FocusTask{"main", ids[2], "c", true}, folder.open());
  // Task "c" is still active here, so only the change of scope can cause its chosen focus to be
  // dropped.
  workspace.select("workspace");
  EXPECT_EQ(readBytes(folder.file("current.json")), R"({"board":"workspace"})");
  EXPECT_EQ(FocusTask::load(folder.open()), (FocusTask{"workspace", ids[0], "a", false}));
}

TEST_F(WorkspaceAction, AllBoardsScopeAddsToTheDefaultTargetAtOneMoment) {
  workspace.perform(fixture::boardChanges("b2", "space:main"), 1);
  workspace.setCurrent("workspace");
  // Counted after the second board is in place, since those events carry moment 1 and would spoil
  // the single-moment check.
  const std::size_t before = GraphStore(folder.path()).load().size();
  const std::vector<UUID> ids = addTasks({"x", "y"});
  EXPECT_EQ(momentsFrom(folder.path(), before), std::vector<Date>{clock});
  const OvraGraph graph = workspace.load();
  for (const UUID& id : ids) {
    EXPECT_TRUE(graph.membershipOn(GraphID(id), Markup::mainBoard).has_value());
  }
  // Both boards are in scope, so an empty "b2" shows that the tasks were not added to every board
  // the scope covers.
  EXPECT_EQ(workspace.board("b2").items().size(), 0u);
  EXPECT_EQ(workspace.currentBoard().items().size(), 2u);
}

TEST_F(WorkspaceAction, SelectingSomethingThatIsNoNodeChangesNothing) {
  const std::vector<UUID> ids = addTasks({"a"});
  start(ids[0]);
  // Records a scope first, so that the failed selection has an earlier choice it could overwrite.
  workspace.setCurrent("main");
  const std::string current = readBytes(folder.file("current.json"));
  const std::string focusBefore = focus();
  try {
    workspace.select("gone");
    FAIL() << "selected";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e, OvraCoreError::unknownBoard("gone"));
  }
  EXPECT_EQ(readBytes(folder.file("current.json")), current);
  EXPECT_EQ(focus(), focusBefore);
}

TEST_F(WorkspaceAction, FocusFailuresAfterTheAppendAreNoFailure) {
  const std::vector<UUID> ids = addTasks({"a"});
  // Set after the add, which leaves no task active and so no focus to write. The start below is
  // then the first to need the rename, while its append to the journal does without one.
  env.inject(Op::rename, testing::Fault::fail(EIO));
  start(ids[0]);  // the focus cannot be written; the move stands
  EXPECT_EQ(stageOf(workspace.currentBoard(), ids[0]), Stage::active);
  EXPECT_EQ(FocusTask::load(folder.open()), std::nullopt);
  // Neither a focus file nor a temporary one remains after the failed rename.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
}

}  // namespace
}  // namespace ovra
