/*
 * Checks how a board is built from journal events, given all at once to the constructor or one by
 * one to apply. Each event works on the state the earlier ones left, so their order decides ranks,
 * stage times, the epoch and which tasks are live or removed. Events are taken as history: several
 * that the board's own requests would refuse, such as an empty title, are stored, and those that
 * fit no task leave the tasks as they are. Later tests cover copied and moved boards and numbers
 * that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/board.h"
#include "board_test_support.h"
#include "model/workspace_schema.h"

namespace ovra {
namespace {

using board_test::added;
using board_test::at;
using board_test::moved;
using board_test::queueRanks;
using board_test::uid;

// Uses the standard task types and no default type, as a default-constructed board does.
Board replay(const std::vector<JournalEvent>& events) { return Board(events, Board().types); }

// Finds live tasks only; a removed one has to be read through removedItems(). The reference shows
// the board's current state, so a test that needs an earlier state must copy the item.
const Item& item(const Board& board, std::uint8_t n) { return board.items().at(uid(n)); }

TEST(BoardReducerTest, EmptyBoard) {
  Board board = replay({});
  EXPECT_TRUE(board.items().empty());
  EXPECT_TRUE(board.removedItems().empty());
  // There is no epoch before the first event.
  EXPECT_EQ(board.epochStart, std::nullopt);
  EXPECT_EQ(board.limits, Limits::standard());
  EXPECT_EQ(board.types, WorkspaceSchema::standard().types(RecordKind::task));
  EXPECT_EQ(board.types.ids(), std::vector<std::string>{"task"});
  EXPECT_EQ(board.defaultType, std::nullopt);
  EXPECT_EQ(board.known, std::nullopt);
  EXPECT_TRUE(board == Board());
}

TEST(BoardReducerTest, InitialisersKeepOnlyAKnownDefaultType) {
  TypeSet two(RecordKind::task, {{"a", RecordSchema()}, {"b", RecordSchema()}});
  EXPECT_EQ(Board({}, two, std::string("b")).defaultType, "b");
  // A default type that the set does not hold is dropped, not kept as a dangling name.
  EXPECT_EQ(Board({}, two, std::string("c")).defaultType, std::nullopt);
  Board::Known known{{RecordKind::person, {"p1"}}};
  EXPECT_EQ(Board({}, two, std::nullopt, known).known, known);

  RecordSchema schema;
  // Set to another kind on purpose: the constructor that takes a single schema makes it the type
  // "task" and must turn its kind into task, keeping the properties.
  schema.kind = RecordKind::project;
  schema.properties = {{.name = "title"}};
  Board single(std::vector<JournalEvent>{at(1, added(1))}, schema);
  ASSERT_EQ(single.types.types.size(), 1u);
  EXPECT_EQ(single.types.types[0].id, "task");
  EXPECT_EQ(single.types.types[0].schema.kind, RecordKind::task);
  EXPECT_EQ(single.types.types[0].schema.properties, schema.properties);
  EXPECT_EQ(single.defaultType, std::nullopt);
  EXPECT_EQ(single.items().size(), 1u);
}

TEST(BoardReducerTest, EpochStartsWithAnyFirstEventAndRestartsWithLimits) {
  // A note touches no task, yet as the first event it starts the epoch.
  Board noted = replay({at(10, Change::Noted{"n"})});
  EXPECT_EQ(noted.epochStart, 10.0);
  // Task 9 does not exist, so the move changes no task, but its time still starts the epoch. The
  // later add at 30 does not shift it.
  Board ghost = replay({at(20, moved(9, Stage::active)), at(30, added(1))});
  EXPECT_EQ(ghost.epochStart, 20.0);
  // A limits change restarts the epoch at its own time, even when that time, 5, lies before the
  // current start, 20.
  Board limits = replay({at(20, added(1)), at(5, Change::LimitsChanged{Limits{2, 1}})});
  EXPECT_EQ(limits.epochStart, 5.0);
  EXPECT_EQ(limits.limits, (Limits{2, 1}));
}

TEST(BoardReducerTest, RanksOfAddsAndMovesBackToTheQueue) {
  struct Case {
    const char* name;
    std::vector<JournalEvent> events;
    std::vector<double> queue;  // display order
  };
  // An add takes the largest queued rank plus one, and a move back takes the smallest minus one.
  // In the second case 2 and 3 remain, so task 1 returns with 2 − 1 = 1. An empty queue gives 1 to
  // an add but 0 to a task moved back. Only tasks now in the queue count, so an active task with
  // rank 50 leaves the next add at 1, and a restored one brings its old rank 2 with it.
  const Case cases[] = {
      {"three adds", {at(1, added(1)), at(2, added(2)), at(3, added(3))}, {1, 2, 3}},
      {"first out and back to the head",
       {at(1, added(1)), at(2, added(2)), at(3, added(3)), at(4, moved(1, Stage::active)),
        at(5, moved(1, Stage::queue))},
       {1, 2, 3}},
      {"back to the head below the smallest rank",
       {at(1, added(1)), at(2, added(2)), at(3, moved(2, Stage::done)),
        at(4, moved(2, Stage::queue))},
       {0, 1}},
      {"into an empty queue", {at(1, added(1)), at(2, moved(1, Stage::waiting)),
                               at(3, moved(1, Stage::queue))},
       {0}},
      {"add after a rank set directly",
       {at(1, added(1)), at(2, Change::Ranked{uid(1), 10}), at(3, added(2))}, {10, 11}},
      {"ranks of tasks outside the queue are never consulted",
       {at(1, added(1)), at(2, moved(1, Stage::active)), at(3, Change::Ranked{uid(1), 50}),
        at(4, added(2))},
       {1}},
      {"add after a removal of the largest",
       {at(1, added(1)), at(2, added(2)), at(3, Change::Removed{uid(2)}), at(4, added(3))},
       {1, 2}},
      {"restored queue task counts again",
       {at(1, added(1)), at(2, added(2)), at(3, Change::Removed{uid(2)}),
        at(4, Change::Restored{uid(2)}), at(5, added(3))},
       {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(queueRanks(replay(c.events)), c.queue) << c.name;
}

TEST(BoardReducerTest, AddedDropsNullsAndTheTitleArgumentWins) {
  Change::Values values{{"title", JSONValue("x")}, {"notes", JSONValue()}, {"size", JSONValue(3)}};
  // The second event adds an identifier that is already live and is ignored as a whole: title,
  // type and creation time stay those of the first.
  Board board = replay({at(7, Change::Added{uid(1), "y", values, std::string("bug")}),
                        at(8, Change::Added{uid(1), "z", std::nullopt, std::nullopt})});
  const Item& task = item(board, 1);
  // The null for "notes" is not stored as a value; the key is simply absent.
  EXPECT_EQ(task.values, (Item::Values{{"title", JSONValue("y")}, {"size", JSONValue(3)}}));
  EXPECT_EQ(task.type, "bug");
  EXPECT_EQ(task.stage, Stage::queue);
  EXPECT_EQ(task.createdAt, 7.0);
  EXPECT_EQ(task.enteredStageAt, 7.0);
  EXPECT_EQ(task.startedAt, std::nullopt);
  EXPECT_EQ(task.overLimitCount, 0);
  EXPECT_TRUE(task.comments.empty());
}

TEST(BoardReducerTest, ValueChanges) {
  // "stage" is not an ordinary value. A patch that names it neither moves the task nor leaves a
  // stray key among the values.
  Board board = replay({at(1, Change::Added{uid(1), "t", Change::Values{{"notes", JSONValue("n")}},
                                            std::nullopt}),
                        at(2, Change::Patched{uid(1), {{"stage", JSONValue("done")}}})});
  EXPECT_EQ(item(board, 1).stage, Stage::queue);
  EXPECT_FALSE(item(board, 1).values.contains("stage"));

  // Null removes a key. The title 7 is not text but is stored all the same, since the reducer does
  // not test values against the schema.
  board.apply(at(3, Change::Patched{uid(1), {{"notes", JSONValue()}, {"title", JSONValue(7)}}}));
  EXPECT_EQ(item(board, 1).values, (Item::Values{{"title", JSONValue(7)}}));
  // An empty title is taken here, although add refuses one.
  board.apply(at(4, Change::Renamed{uid(1), ""}));
  EXPECT_EQ(item(board, 1).values.at("title"), JSONValue(""));
  board.apply(at(5, Change::Described{uid(1), "d"}));
  EXPECT_EQ(item(board, 1).notes(), "d");
  // An empty description removes the key instead of storing an empty string.
  board.apply(at(6, Change::Described{uid(1), ""}));
  EXPECT_FALSE(item(board, 1).values.contains("notes"));
  board.apply(at(7, Change::Retyped{uid(1), std::string("bug")}));
  EXPECT_EQ(item(board, 1).type, "bug");
  // Without a type of its own the task reads as the default type again.
  board.apply(at(8, Change::Retyped{uid(1), std::nullopt}));
  EXPECT_EQ(item(board, 1).type, std::nullopt);
}

TEST(BoardReducerTest, OverrideReasonsCountOncePerEffectiveMove) {
  // A reason counts as an override by being there, even when it is empty. The second move goes to
  // the stage the task is already in, so it has no effect and its reason "again" is not counted.
  Board board = replay({at(1, added(1)), at(2, moved(1, Stage::active, "")),
                        at(3, moved(1, Stage::active, "again"))});
  EXPECT_EQ(item(board, 1).overLimitCount, 1);
  EXPECT_EQ(board.overrides, (std::vector<Board::Override>{{uid(1), Stage::active, 2, ""}}));
}

TEST(BoardReducerTest, StageMoments) {
  Board board = replay({at(1, added(1)), at(2, moved(1, Stage::active)),
                        at(3, moved(1, Stage::done))});
  EXPECT_EQ(item(board, 1).startedAt, 2.0);
  EXPECT_EQ(item(board, 1).finishedAt, 3.0);
  EXPECT_EQ(item(board, 1).enteredStageAt, 3.0);

  // Leaving done clears the finish but keeps the first start, so work taken up again is measured
  // from time 2.
  board.apply(at(4, moved(1, Stage::active)));
  EXPECT_EQ(item(board, 1).startedAt, 2.0);
  EXPECT_EQ(item(board, 1).finishedAt, std::nullopt);

  // Only the return to the queue clears the start; the task then counts as not begun.
  board.apply(at(5, moved(1, Stage::queue)));
  EXPECT_EQ(item(board, 1).startedAt, std::nullopt);
  EXPECT_EQ(item(board, 1).finishedAt, std::nullopt);

  // Straight from the queue to done starts and finishes at once.
  board.apply(at(6, moved(1, Stage::done)));
  EXPECT_EQ(item(board, 1).startedAt, 6.0);
  EXPECT_EQ(item(board, 1).finishedAt, 6.0);

  // started replaces the start of a task outside the queue only.
  board.apply(at(7, Change::Started{uid(1), 1.5}));
  // The finish stays at 6 and the start becomes 1.5, so the cycle time is 6 − 1.5 = 4.5.
  EXPECT_EQ(item(board, 1).cycleTime(), 4.5);
  board.apply(at(8, added(2)));
  // Task 2 is still in the queue, so the event gives it no start.
  board.apply(at(9, Change::Started{uid(2), 1.5}));
  EXPECT_EQ(item(board, 2).startedAt, std::nullopt);
}

TEST(BoardReducerTest, WaitingValuesSurviveOnlyMovesIntoWaiting) {
  // The check time is stored as text in whole seconds: the .9 is cut off, not rounded up.
  Board board = replay({at(1, added(1)), at(2, moved(1, Stage::waiting)),
                        at(3, Change::Waiting{uid(1), "Bob", 1714557600.9}),
                        at(4, Change::Kept{uid(1), 100})});
  EXPECT_EQ(item(board, 1).waitingFor(), "Bob");
  EXPECT_EQ(item(board, 1).values.at("checkAt"), JSONValue("2024-05-01T10:00:00Z"));
  EXPECT_EQ(item(board, 1).keptUntil, 100.0);

  Board toActive = board;
  // Leaving waiting clears the person, the check time and the kept-until date together.
  toActive.apply(at(5, moved(1, Stage::active)));
  EXPECT_FALSE(item(toActive, 1).values.contains("waitingFor"));
  EXPECT_FALSE(item(toActive, 1).values.contains("checkAt"));
  EXPECT_EQ(item(toActive, 1).keptUntil, std::nullopt);
  // Going back to waiting starts afresh; the old values do not return.
  toActive.apply(at(6, moved(1, Stage::waiting)));
  EXPECT_FALSE(item(toActive, 1).values.contains("waitingFor"));

  // An empty waiting change clears both keys and leaves the stage alone.
  Board cleared = board;
  cleared.apply(at(5, moved(1, Stage::queue)));
  // The task is in the queue here, and a waiting change must not move it: only moves change the
  // stage.
  cleared.apply(at(6, Change::Waiting{uid(1), "x", 5}));
  cleared.apply(at(7, Change::Waiting{uid(1), "", std::nullopt}));
  EXPECT_EQ(item(cleared, 1).stage, Stage::queue);
  EXPECT_FALSE(item(cleared, 1).values.contains("waitingFor"));
  EXPECT_FALSE(item(cleared, 1).values.contains("checkAt"));
}

TEST(BoardReducerTest, RemoveAndRestore) {
  Board board = replay({at(1, added(1)), at(2, moved(1, Stage::active)),
                        at(3, Change::Commented{uid(1), "c"})});
  // A copy, because the removal below takes the item out of the live list.
  const Item before = item(board, 1);
  board.apply(at(4, Change::Removed{uid(1)}));
  EXPECT_TRUE(board.items().empty());
  EXPECT_EQ(board.removedItems().at(uid(1)), before);

  // A comment on a removed task reaches neither list.
  board.apply(at(5, Change::Commented{uid(1), "late"}));
  // Removing a task that is already removed leaves the stored item as it was.
  board.apply(at(6, Change::Removed{uid(1)}));
  EXPECT_EQ(board.removedItems().at(uid(1)), before);

  board.apply(at(7, Change::Restored{uid(1)}));
  // The task returns with its stage, start and comments as they were at the removal, without the
  // late comment.
  EXPECT_EQ(item(board, 1), before);
  EXPECT_TRUE(board.removedItems().empty());

  Board untouched = board;
  // One restore names a live task and the other an unknown one; neither may change anything.
  untouched.apply(at(8, Change::Restored{uid(1)}));
  untouched.apply(at(9, Change::Restored{uid(2)}));
  // Makes the epochs equal first, so that the comparison judges everything else.
  board.epochStart = untouched.epochStart;
  EXPECT_TRUE(untouched == board);
}

// Each board changes only its own tasks, however it was made: copied,
// assigned, moved, or moved from and then used again.
TEST(BoardReducerTest, CopiesAndMovesChangeOnlyTheirOwnTasks) {
  Board original = replay({at(1, added(1))});
  original.apply(at(2, Change::Kept{uid(1), 100}));  // task 1 was the last one touched
  // The copy must find task 1 among its own items. Anything it kept that still led to the
  // original's task would show up as 200 in the original.
  Board copy = original;
  copy.apply(at(3, Change::Kept{uid(1), 200}));
  EXPECT_EQ(item(original, 1).keptUntil, 100.0);
  EXPECT_EQ(item(copy, 1).keptUntil, 200.0);

  // Starts with a different task, so the assignment has to replace everything the board held
  // before, including what it last touched.
  Board assigned = replay({at(1, added(2))});
  assigned = original;
  assigned.apply(at(4, Change::Kept{uid(1), 300}));
  EXPECT_EQ(item(original, 1).keptUntil, 100.0);
  EXPECT_EQ(item(assigned, 1).keptUntil, 300.0);

  // This variable hides the helper function of the same name for the rest of the test.
  Board moved = std::move(copy);
  moved.apply(at(5, Change::Kept{uid(1), 400}));
  EXPECT_EQ(item(moved, 1).keptUntil, 400.0);
  // The board moved from holds no task; what it is told reaches no other.
  copy.apply(at(6, Change::Kept{uid(1), 500}));  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(item(moved, 1).keptUntil, 400.0);

  Board target = replay({at(1, added(3))});
  target = std::move(moved);
  // After a move assignment too, the emptied board must not reach the tasks it has handed over:
  // the target keeps 400.
  moved.apply(at(7, Change::Kept{uid(1), 600}));  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(item(target, 1).keptUntil, 400.0);
}

TEST(BoardReducerTest, AddingARemovedIdentifierMakesASecondLiveItem) {
  // The live list and the removed list are separate, so one identifier can stand in both with
  // different titles.
  Board board = replay({at(1, added(1, "old")), at(2, Change::Removed{uid(1)}),
                        at(3, added(1, "new"))});
  EXPECT_EQ(item(board, 1).title(), "new");
  EXPECT_EQ(board.removedItems().at(uid(1)).title(), "old");
  board.apply(at(4, Change::Restored{uid(1)}));  // the live one wins
  EXPECT_EQ(item(board, 1).title(), "new");
  // The removed list holds one item for an identifier, so removing the live task replaces "old"
  // with "new".
  board.apply(at(5, Change::Removed{uid(1)}));
  EXPECT_EQ(board.removedItems().at(uid(1)).title(), "new");
}

TEST(BoardReducerTest, LimitsAreTakenWithoutRangeTest) {
  Board board = replay({at(1, Change::LimitsChanged{Limits{0, std::nullopt}})});
  EXPECT_EQ(board.limits.active, 0);
  // Full means the count has reached the limit, and over means it has passed it. With no active
  // task and a limit of 0 the stage is full but not over.
  EXPECT_TRUE(board.isFull(Stage::active));
  EXPECT_FALSE(board.isOverLimit(Stage::active));
}

TEST(BoardReducerTest, OddDoublesKeepTheBoardSound) {
  const double nan = std::nan("");
  // NaN compares false with every number, which can upset a sort or a search for the largest rank.
  // One event has it as a rank and another as its time.
  Board board = replay({at(1, added(1)), at(2, added(2)), at(3, Change::Ranked{uid(1), nan}),
                        at(4, added(3)), at(nan, added(4)), at(5, moved(2, Stage::done)),
                        at(6, moved(2, Stage::queue))});
  // No order is asked for, only that all four tasks are still there and that the list and the
  // count agree.
  EXPECT_EQ(board.items(Stage::queue).size(), 4u);
  EXPECT_EQ(board.count(Stage::queue), 4);
}

// A rank that is not finite (reachable only through the C++ interface) is
// not stored: later tasks and the operations that place tasks keep to finite
// ranks, so every event they make can be written.
TEST(BoardReducerTest, RanksThatAreNotFiniteAreNotStored) {
  for (const double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    // The odd ranks are ignored, so tasks 1 and 2 keep theirs and the third gets 3. A stored
    // infinity would spread, since infinity plus one is infinity again.
    Board board = replay({at(1, added(1)), at(2, added(2)), at(3, Change::Ranked{uid(1), odd}),
                          at(4, Change::Ranked{uid(2), odd}), at(5, added(3))});
    EXPECT_EQ(queueRanks(board), (std::vector<double>{1, 2, 3})) << odd;
    const std::optional<JournalEvent> top = board.toTop(uid(3), 6);
    ASSERT_TRUE(top) << odd;
    // One below the smallest rank: 1 − 1 = 0.
    EXPECT_EQ(top->change, Change(Change::Ranked{uid(3), 0.0})) << odd;
    const std::optional<JournalEvent> placed = board.place(uid(1), std::nullopt, 7);
    ASSERT_TRUE(placed) << odd;
    // The queue is now 3 (0), 1 (1), 2 (2). Without task 1 the largest rank is 2, so the end is 2
    // + 1 = 3.
    EXPECT_EQ(placed->change, Change(Change::Ranked{uid(1), 3.0})) << odd;
  }
}

}  // namespace
}  // namespace ovra
