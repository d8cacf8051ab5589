/*
 * Performs the task intents against a workspace on disk and checks what each leaves behind: the
 * spoken dialog or failure text, the lines appended to the journal and the number of change
 * notices. State is mostly built through the intents themselves, then read back from the graph by
 * board and stage. The count of notices starts again after it is read, so a test reads it once to
 * drop those of its own setup before the step it measures. The last test runs the same start
 * intent from several processes on one journal.
 */
#include "extension/task_intents.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board/ovra_graph_dependencies.h"
#include "extension/intent_failure.h"
#include "extension/intent_fixture.h"
#include "workspace/focus_task.h"

namespace ovra {
namespace {

using testing::IntentTest;

class TaskIntentsTest : public IntentTest {
 protected:
  // Performs and expects the failure's text; nothing may be appended.
  template <typename Intent>
  void expectFailure(const Intent& intent, const std::string& text) {
    // The whole journal is kept and compared afterwards, so a change anywhere in it is caught, not
    // just a longer file.
    const std::string before = journal();
    try {
      intent.perform();
      // This records the failure without leaving the function, so the journal is still compared.
      // An exception of another type is not caught here and fails the test through the framework.
      ADD_FAILURE() << "no failure, expected: " << text;
    } catch (const IntentFailure& failure) {
      EXPECT_EQ(failure.localizedText(), text);
    }
    // Comparing inside EXPECT_TRUE keeps both journals out of the failure message.
    EXPECT_TRUE(journal() == before) << "the journal changed";
  }

  // An intent that says nothing yields a text that matches no expected dialog, instead of throwing
  // on the empty optional.
  std::string says(const IntentResult& result) { return result.dialog.value_or("(none)"); }

  // Without a board the intent picks one itself, from the workspace's current choice. A refusal is
  // thrown and ends the test, so setup cannot fail unnoticed.
  void add(const std::string& title, std::optional<BoardEntity> board = std::nullopt) {
    AddTaskIntent intent;
    intent.taskTitle = title;
    intent.board = std::move(board);
    intent.perform();
  }
  std::string startNext(std::optional<BoardEntity> board = std::nullopt) {
    StartNextTaskIntent intent;
    intent.board = std::move(board);
    return says(intent.perform());
  }
  // Makes the task wait for the other.
  void waitsFor(const std::string& waiting, const std::string& blocker) {
    // The waiting task comes first and its blocker second. Both are found by title, so tests that
    // use this give their tasks distinct titles.
    workspace().perform(graph().addDependency(taskNamed(waiting), taskNamed(blocker)), 1.7e9);
  }
};

TEST_F(TaskIntentsTest, AnEmptyTitleIsRefusedWithoutWritingOrAnnouncing) {
  // Reading the graph first gets any setup of the journal done before expectFailure takes its
  // copy.
  graph();
  // The last title mixes tab, newline and space, so trimming spaces alone would not be enough to
  // refuse it.
  for (const char* blank : {"", "  ", "\t\n "}) {
    AddTaskIntent intent;
    intent.taskTitle = blank;
    expectFailure(intent, "A task needs a title.");
  }
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(TaskIntentsTest, AddingOnTheAllBoardsScopeGoesToTheMainBoardInOneAppend) {
  // This scope is no board itself, so the intent has to fall back to a real one.
  workspace().setCurrent("workspace");
  graph();
  const std::string before = journal();
  AddTaskIntent intent;
  intent.taskTitle = "  Write the report ";
  EXPECT_EQ(says(intent.perform()), "Added to the queue of “Main”.");
  EXPECT_EQ(notices(), 1u);

  const std::vector<std::string> appended = appendedSince(before);
  ASSERT_GE(appended.size(), 2u);  // the task node and its containment edge
  // The text before the first comma of a journal line carries its time. If every appended line
  // starts with the same one, the task and its edge were written with one stamp.
  const std::string stamp = appended.front().substr(0, appended.front().find(','));
  for (const std::string& line : appended) EXPECT_EQ(line.substr(0, stamp.size()), stamp);
  const std::vector<Item> queue = graph().board(GraphID("main")).items(Stage::queue);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].title(), "Write the report");
}

TEST_F(TaskIntentsTest, AddingWithoutABoardOnACurrentSpaceGoesToItsFirstBoard) {
  addSpace("space:job", "Job");
  // Both boards belong to the space, and Desk is added first, so it is the one expected to receive
  // the task.
  addBoard("desk", "Desk", "space:job");
  addBoard("mail", "Mail", "space:job");
  workspace().setCurrent("space:job");
  graph();
  notices(false);
  add("Call the bank");
  EXPECT_EQ(notices(), 1u);
  EXPECT_EQ(graph().board(GraphID("desk")).count(Stage::queue), 1);
  EXPECT_EQ(graph().board(GraphID("mail")).count(Stage::queue), 0);

  // The helper drops the dialog, so a second task is added by hand to check the text.
  AddTaskIntent intent;
  intent.taskTitle = "Send the forms";
  EXPECT_EQ(says(intent.perform()), "Added to the queue of “Desk”.");
}

TEST_F(TaskIntentsTest, AddingToAChosenBoardNamesThatBoard) {
  addBoard("desk", "Desk");
  add("File taxes", BoardEntity{"desk", "Desk", std::nullopt});
  EXPECT_EQ(graph().board(GraphID("desk")).count(Stage::queue), 1);
  EXPECT_EQ(graph().board(GraphID("main")).count(Stage::queue), 0);

  AddTaskIntent intent;
  intent.taskTitle = "Lost";
  // An entity carries its own identifier and name, so it can stand for a board the workspace does
  // not have. The intent must look it up before writing.
  intent.board = BoardEntity{"gone", "gone", std::nullopt};
  expectFailure(intent, "This board no longer exists.");
}

TEST_F(TaskIntentsTest, StartNextSkipsABlockedTaskAndSaysSo) {
  add("Alpha");
  add("Beta");
  // Alpha is ahead in the queue but blocked by Beta, so the start has to pass over it and count
  // one skip.
  waitsFor("Alpha", "Beta");
  notices();
  EXPECT_EQ(startNext(), "Started: Beta. Skipped 1 blocked.");
  EXPECT_EQ(notices(), 1u);
  // Alpha waits until Beta is done.
  StartNextTaskIntent next;
  // Beta is started but not done, and a blocker holds until it is done.
  expectFailure(next, "Everything in the queue waits for other tasks.");
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Done: Beta.");
  EXPECT_EQ(startNext(), "Started: Alpha.");
}

TEST_F(TaskIntentsTest, StartNextFailsWhenEverythingWaitsOrTheQueueIsEmptyButStillAnnounces) {
  graph();
  notices(false);
  StartNextTaskIntent intent;
  expectFailure(intent, "The queue is empty.");
  // A failed start still sends one notice here, though the journal stays as it was.
  EXPECT_EQ(notices(), 1u);

  add("Blocker");
  EXPECT_EQ(startNext(), "Started: Blocker.");
  add("Alpha");
  add("Beta");
  waitsFor("Alpha", "Blocker");
  waitsFor("Beta", "Blocker");
  notices();
  expectFailure(intent, "Everything in the queue waits for other tasks.");
  EXPECT_EQ(notices(), 1u);
}

TEST_F(TaskIntentsTest, StartNextOnAFullBoardReportsTheLimit) {
  for (const char* title : {"A", "B", "C", "D"}) add(title);
  // Three starts fill the limit and leave D queued, so the next failure comes from the limit and
  // not from an empty queue.
  for (int i = 0; i < 3; ++i) startNext();
  notices();
  StartNextTaskIntent intent;
  expectFailure(intent, "Limit of 3 reached. Open Ovra and decide what to let go.");
  // Unlike the failures for an empty or blocked queue, reaching the limit sends no notice.
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(TaskIntentsTest, FinishTaskNeedsATaskOnSomeBoard) {
  // The last text has the shape of a UUID but is one digit short.
  for (const char* id : {"", "not-a-uuid", "0F3C2A10-0000-4000-8000-00000000000"}) {
    FinishTaskIntent intent;
    intent.taskID = id;
    expectFailure(intent, "This task is no longer on the board.");
  }
  // A text that is no UUID touches nothing, not even the journal's creation.
  EXPECT_FALSE(readFile(joinPath(folder(), "graph.jsonl")));
  graph();
  // A random identifier is well formed, so this one passes the parsing and fails in the search of
  // the boards.
  expectFailure(FinishTaskIntent(UUID::random()), "This task is no longer on the board.");
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(TaskIntentsTest, FinishTaskWorksOnAnyBoardAndOnlyOnce) {
  addBoard("desk", "Desk");
  add("Elsewhere", BoardEntity{"desk", "Desk", std::nullopt});
  const Item item = graph().board(GraphID("desk")).items(Stage::queue).front();
  FinishTaskIntent intent;
  // The intent is given no board, just the identifier as text, so it has to find the task on Desk
  // by itself.
  intent.taskID = item.id.uuidString();
  for (char& c : intent.taskID) c = static_cast<char>(std::tolower(c));  // either case reads
  EXPECT_EQ(intent.perform(), IntentResult::empty());
  EXPECT_EQ(graph().board(GraphID("desk")).count(Stage::done), 1);
  // A task already done gets a message of its own, distinct from the one for a task that is not
  // found.
  expectFailure(FinishTaskIntent(item.id), "The task is already there.");
}

TEST_F(TaskIntentsTest, FinishCurrentTaskFinishesTheLongestActiveOne) {
  // Having nothing to finish is an ordinary result with a dialog, not a thrown failure.
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Nothing in progress.");
  add("First");
  add("Second");
  startNext();
  startNext();
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Done: First.");
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Done: Second.");
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Nothing in progress.");
  // Once the last active task is finished no focus may remain stored.
  EXPECT_FALSE(FocusTask::load(workspace().openFolder()));
}

TEST_F(TaskIntentsTest, FinishCurrentTaskKeepsAChosenFocus) {
  add("First");
  add("Second");
  startNext();
  startNext();
  const Item second = graph().board(GraphID("main")).items(Stage::active).back();
  // Without this stored focus the intent would finish First, which has been active longer.
  FocusTask::store(FocusTask{"main", second.id, "Second", true}, workspace().openFolder());
  EXPECT_EQ(says(FinishFocusTaskIntent().perform()), "Done: Second.");
}

TEST_F(TaskIntentsTest, WhatsInProgressListsTheActiveTitlesOnly) {
  InProgressIntent ask;
  EXPECT_EQ(ask.perform(), IntentResult::returns({}, "Nothing in progress."));
  for (const char* title : {"A", "B", "C", "D"}) add(title);
  for (int i = 0; i < 3; ++i) startNext();
  const std::string before = journal();
  notices(false);
  // Three titles are joined with a comma before the last, two by "and" alone. D is still queued
  // and so is left out.
  EXPECT_EQ(ask.perform(), IntentResult::returns({"A", "B", "C"}, "In progress: A, B, and C."));
  EXPECT_TRUE(journal() == before) << "the journal changed";
  EXPECT_EQ(notices(false), 0u);

  // A waiting task is not listed.
  workspace().perform([](Board& board) {
    // The block picks the first active task, A, when the workspace runs it, and returns the move
    // as the event to append.
    return std::vector<JournalEvent>{
        board.move(board.items(Stage::active).front().id, Stage::waiting, std::nullopt, 1.7e9)};
  });
  EXPECT_EQ(ask.perform(), IntentResult::returns({"B", "C"}, "In progress: B and C."));
  ask.board = BoardEntity{"gone", "gone", std::nullopt};
  expectFailure(ask, "This board no longer exists.");
}

}  // namespace
}  // namespace ovra

namespace ovra {
namespace {

// Processes starting tasks on a chosen board at once: the limit holds across
// them, since each check and its append happen under the journal's lock.
TEST_F(TaskIntentsTest, ConcurrentStartsOnAChosenBoardKeepTheLimit) {
  // Twelve tasks against a limit of three keep the queue from running dry, so a refused start can
  // be put down to the limit.
  for (int i = 0; i < 12; ++i) add("Task " + std::to_string(i));
  std::vector<pid_t> workers;
  // Eight processes try three starts each: of 24 attempts three may succeed.
  for (int p = 0; p < 8; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int started = 0;
      for (int i = 0; i < 3; ++i) {
        try {
          startNext(BoardEntity{"main", "Main", std::nullopt});
          ++started;
        } catch (const IntentFailure& failure) {
          if (failure.kind() != IntentFailure::Kind::limitReached) ::_exit(2);
        }
      }
      ::_exit(started);
    }
    workers.push_back(pid);
  }
  int started = 0;
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to add up.
    ASSERT_TRUE(WIFEXITED(status));
    started += WEXITSTATUS(status);
  }
  EXPECT_EQ(started, 3);
  EXPECT_EQ(graph().board(GraphID("main")).count(Stage::active), 3);
  // Three active and nine queued make the twelve added, so no task was lost or started twice.
  EXPECT_EQ(graph().board(GraphID("main")).count(Stage::queue), 9);
}

}  // namespace
}  // namespace ovra
