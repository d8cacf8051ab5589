/*
 * Checks the runner that intents use to change a board: it finds the board for a scope, runs a
 * body on it, stores the events the body returns, refreshes the focus file and sends one notice.
 * The tests compare the journal before and after, count notices and read the focus file, because a
 * failure must leave all three untouched. Without a scope the runner works on the current board.
 */
#include "extension/intent_runner.h"

#include <gtest/gtest.h>

#include "extension/intent_fixture.h"
#include "workspace/focus_task.h"

namespace ovra {
namespace {

using testing::IntentTest;

using Events = std::vector<JournalEvent>;

Date at() { return 1.7e9; }

class IntentRunnerTest : public IntentTest {
 protected:
  // An active task "On main" on the current board ("main"), and no focus stored.
  void activeOnMainWithoutFocus() {
    // The move needs the identifier made by the add, so it is taken from the event before both go
    // back as one batch. The focus file is unlinked afterwards, so a focus found later must have
    // been written by the runner.
    workspace().perform([](Board& board) {
      JournalEvent added = board.add("On main", {}, std::nullopt, at());
      const UUID id = added.change.as<Change::Added>()->id;
      return Events{added, board.move(id, Stage::active, std::nullopt, at())};
    });
    ::unlink(joinPath(folder(), "focus.json").c_str());
  }
};

TEST_F(IntentRunnerTest, ABodyWithoutEventsWritesNothingYetAnnouncesOnEitherRoad) {
  graph();  // the first load writes the journal
  const std::string before = journal();
  // The four scopes stand for the current board, a named board, the whole workspace and a space.
  for (const IntentRunner::Scope& scope :
       {IntentRunner::Scope(), IntentRunner::Scope("main"), IntentRunner::Scope("workspace"),
        IntentRunner::Scope("space:main")}) {
    bool ran = false;
    // A body may return a pair of events and a value; perform stores the events and hands back the
    // value, here 42.
    const int result = IntentRunner::perform(scope, [&](Board&) {
      ran = true;
      return std::pair(Events{}, 42);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 42);
    // Reading the notice in each round also clears it, so the next round again expects exactly
    // one.
    EXPECT_EQ(notices(), 1u);
  }
  EXPECT_TRUE(journal() == before) << "the journal changed";
}

TEST_F(IntentRunnerTest, AScopeThatNamesNoNodeFailsBeforeTheBodyRuns) {
  graph();
  const std::string before = journal();
  bool ran = false;
  try {
    IntentRunner::perform(std::string("no-such-board"), [&](Board&) {
      ran = true;
      return Events{};
    });
    FAIL() << "no failure";
  } catch (const IntentFailure& failure) {
    EXPECT_EQ(failure.localizedText(), "This board no longer exists.");
  }
  // The flag shows that the scope is resolved first: with an unknown board the body doesn't run at
  // all, so it can have no side effects.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(journal() == before) << "the journal changed";
  EXPECT_EQ(notices(false), 0u);
  EXPECT_THROW(IntentRunner::board(std::string("no-such-board")), IntentFailure);
}

TEST_F(IntentRunnerTest, ABodysErrorIsConvertedAndNothingIsWrittenOrAnnounced) {
  graph();
  const std::string before = journal();
  for (const IntentRunner::Scope& scope : {IntentRunner::Scope(), IntentRunner::Scope("main")}) {
    try {
      IntentRunner::perform(scope, [](Board& board) {
        // The task is added only to the board in memory; as the throw keeps its event from being
        // returned, it never reaches the journal.
        board.add("Dropped", {}, std::nullopt, at());
        throw OvraCoreError::limitReached(Stage::active, 3);
        // Never reached, but it gives the lambda the return type Events; without it the type would
        // be deduced as void.
        return Events{};
      });
      FAIL() << "no failure";
    } catch (const IntentFailure& failure) {
      EXPECT_EQ(failure, IntentFailure::limitReached(3));
    }
  }
  EXPECT_TRUE(journal() == before) << "the journal changed";
  EXPECT_EQ(notices(false), 0u);
  EXPECT_FALSE(readFile(joinPath(folder(), "focus.json")));
}

TEST_F(IntentRunnerTest, OnAScopeTheBatchIsOneAppendAndTheFocusFollowsTheCurrentBoard) {
  addBoard("desk", "Desk");
  activeOnMainWithoutFocus();
  // Clears notices from the preparation, so that the single one expected below belongs to the
  // batch.
  notices(false);
  const std::string before = journal();

  IntentRunner::perform(std::string("desk"), [](Board& board) {
    return Events{board.add("One", {}, std::nullopt, at()), board.add("Two", {}, std::nullopt, at())};
  });
  const std::vector<std::string> appended = appendedSince(before);
  ASSERT_FALSE(appended.empty());
  // The stamp is the text up to the first comma, which in a line such as {"at":0,"change":{}} is
  // {"at":0. Finding it at the start of every appended line shows that the whole batch carries one
  // moment.
  const std::string stamp = appended.front().substr(0, appended.front().find(','));
  for (const std::string& line : appended) EXPECT_EQ(line.substr(0, stamp.size()), stamp);
  EXPECT_EQ(graph().board(GraphID("desk")).count(Stage::queue), 2);
  EXPECT_EQ(notices(), 1u);

  const std::optional<FocusTask> focus = FocusTask::load(workspace().openFolder());
  ASSERT_TRUE(focus);
  // The tasks went to "desk", but the focus belongs to the current board, which is still "main".
  EXPECT_EQ(focus->boardID, "main");
  EXPECT_EQ(focus->title, "On main");
}

TEST_F(IntentRunnerTest, OnAScopeWithoutEventsTheFocusOfTheCurrentBoardIsStillRefreshed) {
  addBoard("desk", "Desk");
  activeOnMainWithoutFocus();
  const std::string before = journal();

  IntentRunner::perform(std::string("desk"), [](Board&) { return Events{}; });
  EXPECT_TRUE(journal() == before) << "the journal changed";
  const std::optional<FocusTask> focus = FocusTask::load(workspace().openFolder());
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->boardID, "main");
  EXPECT_EQ(focus->title, "On main");
  // The task was picked by the refresh, not by a user, so it isn't marked as chosen.
  EXPECT_FALSE(focus->isChosen);
}

TEST_F(IntentRunnerTest, TargetNameNamesTheBoardThatReceivesNewTasks) {
  addBoard("desk", "Desk");
  EXPECT_EQ(IntentRunner::targetName(std::nullopt), "Main");
  EXPECT_EQ(IntentRunner::targetName(std::string("desk")), "Desk");
  // The whole workspace can't hold a new task itself, so the name is that of the board which takes
  // it, here the main one.
  EXPECT_EQ(IntentRunner::targetName(std::string("workspace")), "Main");
  EXPECT_EQ(IntentRunner::targetName(std::string("gone")), std::nullopt);
  workspace().setCurrent("desk");
  EXPECT_EQ(IntentRunner::targetName(std::nullopt), "Desk");
}

TEST_F(IntentRunnerTest, SelectWritesTheCurrentBoardAndAnnouncesOnlyOnSuccess) {
  addBoard("desk", "Desk");
  IntentRunner::select("desk");
  // Compares the file's exact bytes, so a change in spacing or key names fails here too.
  EXPECT_EQ(readFile(joinPath(folder(), "current.json")), "{\"board\":\"desk\"}");
  EXPECT_EQ(notices(), 1u);
  try {
    IntentRunner::select("gone");
    FAIL() << "no failure";
  } catch (const IntentFailure& failure) {
    EXPECT_EQ(failure, IntentFailure::boardGone());
  }
  EXPECT_EQ(readFile(joinPath(folder(), "current.json")), "{\"board\":\"desk\"}");
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(IntentRunnerTest, WithoutAPlaceToSaveEverythingSaysSoOrFallsBack) {
  writeFileAtomically(temp_.file("plain"), "not a folder");
  ::setenv("XDG_DATA_HOME", temp_.file("plain/data").c_str(), 1);
  // Runs a call that must throw, and reports a failure if it returns normally.
  const auto expectNoStorage = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const IntentFailure& failure) {
      EXPECT_EQ(failure.localizedText(), "No place to save tasks.");
    }
  };
  expectNoStorage([] { IntentRunner::perform(std::nullopt, [](Board&) { return Events{}; }); });
  expectNoStorage([] { IntentRunner::board(std::nullopt); });
  expectNoStorage([] { IntentRunner::select("main"); });
  // These two only supply something to show, so they don't throw: the name is left out and the
  // rhythm is the standard one.
  EXPECT_EQ(IntentRunner::targetName(std::nullopt), std::nullopt);
  EXPECT_EQ(IntentRunner::rhythm(), Rhythm::standard());
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(IntentRunnerTest, WithoutAGroupTheNoticeUsesTheFallbackName) {
  ::unsetenv("OVRA_APP_GROUP_ID");
  // The listener must exist before the announcement, or it would miss the notice. The fixture's
  // own listener, bound to the group's name, must stay silent.
  ChangeListener fallback("app.tamrel.ovra.journal-changed");
  IntentRunner::announceChange();
  EXPECT_EQ(fallback.wait(std::chrono::milliseconds(2000)), 1u);
  EXPECT_EQ(notices(false), 0u);
}

TEST_F(IntentRunnerTest, RhythmComesFromTheSharedRoot) {
  EXPECT_EQ(IntentRunner::rhythm(), Rhythm::standard());
  Rhythm mine = Rhythm::standard();
  mine.stuckDays = 12;
  mine.save(workspace().openFolder());
  // The first call above found no stored rhythm; this one sees the saved 12, so the value is read
  // anew and not kept from before.
  EXPECT_EQ(IntentRunner::rhythm().stuckDays, 12);
}

}  // namespace
}  // namespace ovra
