/*
 * Checks the operations that edit a board and the undo that takes them back. A test builds a small
 * board from events at hand-picked moments, calls an operation and compares the events it returns,
 * since an operation applies its change to the board and also hands back the record of it. An edit
 * that changes nothing gives no event, and a bad one fails with an OvraCoreError. Undo runs in two
 * steps: inverse turns events into the changes that cancel them, judged against the board before
 * those events, and revert applies those changes at a new moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board_test_support.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

using board_test::added;
using board_test::at;
using board_test::expectFailure;
using board_test::moved;
using board_test::uid;

using Kind = RecordSchema::Kind;
using Patch = Board::Patch;

// 2024-05-01T10:00:00Z
constexpr Date kMay1At10 = 1714557600;

// Tasks 1..3 in the queue of a board of the standard task type.
Board standardBoard() {
  // Task n is created at moment n and gets queue rank n, so later tests can expect rank 1 for the
  // first task, 3 for the third and 4 for the next one added.
  return Board({at(1, added(1, "one")), at(2, added(2, "two")), at(3, added(3, "three"))},
               Board().types);
}

// Drops the moment so that a test compares only the change. An absent event stays nullopt, which
// keeps "nothing recorded" distinct from any change.
std::optional<Change> changeOf(const std::optional<JournalEvent>& event) {
  if (!event) return std::nullopt;
  return event->change;
}

TEST(BoardEditsTest, PatchRecordsOnlyChangedValues) {
  Board board = standardBoard();
  board.apply(at(4, Change::Patched{uid(1), {{"notes", JSONValue("n")}}}));
  const Board before = board;
  // Both entries are no-ops for different reasons: the notes already hold "n", and removing
  // "waitingFor" from a task that has none leaves it as it was. With no entry left, no event is
  // made.
  EXPECT_EQ(board.patch(uid(1), Patch{{"notes", JSONValue("n")}, {"waitingFor", std::nullopt}}, 5),
            std::nullopt);
  // Titles are trimmed before they are compared, so "  one " equals the stored "one".
  EXPECT_EQ(board.patch(uid(1), Patch{{"title", JSONValue("  one ")}}, 5), std::nullopt);
  EXPECT_TRUE(board == before);

  // A nullopt in a patch asks for removal and is recorded as a JSON null. Applying that null
  // erases the key instead of storing a null, which the check on "notes" below relies on.
  EXPECT_EQ(changeOf(board.patch(uid(1),
                                 Patch{{"title", JSONValue(" One\n")},
                                       {"notes", std::nullopt},
                                       {"related", JSONValue::Array{JSONValue(uid(2).uuidString())}}},
                                 6)),
            Change(Change::Patched{
                uid(1),
                {{"title", JSONValue("One")},
                 {"notes", JSONValue()},
                 {"related", JSONValue::Array{JSONValue(uid(2).uuidString())}}}}));
  EXPECT_EQ(board.items().at(uid(1)).title(), "One");
  EXPECT_FALSE(board.items().at(uid(1)).values.contains("notes"));
  EXPECT_EQ(board.rename(uid(1), "One ", 7), std::nullopt);
  // A rename is recorded as a patch of the title, not as a Renamed change.
  EXPECT_EQ(changeOf(board.rename(uid(1), "Uno", 7)),
            Change(Change::Patched{uid(1), {{"title", JSONValue("Uno")}}}));
}

TEST(BoardEditsTest, PatchFailures) {
  Board board = standardBoard();
  // Leaves uid(3) known to the board but not live, so a link to it can be told apart from a link
  // to a live task.
  board.apply(at(4, Change::Removed{uid(3)}));
  // A stored value the schema rejects fails even when only repeated.
  board.apply(at(5, Change::Patched{uid(2), {{"related", JSONValue("not a list")}}}));
  struct Case {
    const char* name;
    UUID id;
    Patch values;
    OvraCoreError error;
  };
  // Each row breaks one rule of patch. Stage cannot be set this way, and a link has to name
  // another live task: uid(1) may not list itself, nor the removed uid(3).
  const Case cases[] = {
      {"unknown task", uid(9), {{"notes", JSONValue("n")}}, OvraCoreError::unknownItem(uid(9))},
      {"blank title", uid(1), {{"title", JSONValue(" \n")}}, OvraCoreError::emptyTitle()},
      {"title removed", uid(1), {{"title", std::nullopt}}, OvraCoreError::requiredProperty("title")},
      {"stage", uid(1), {{"stage", JSONValue("done")}}, OvraCoreError::readOnlyProperty("stage")},
      {"read-only", uid(1), {{"createdAt", JSONValue("x")}},
       OvraCoreError::readOnlyProperty("createdAt")},
      {"unknown key", uid(1), {{"colour", JSONValue("red")}},
       OvraCoreError::unknownProperty("colour")},
      {"link to itself", uid(1), {{"related", JSONValue::Array{JSONValue(uid(1).uuidString())}}},
       OvraCoreError::invalidValue("related")},
      {"link to a removed task", uid(1),
       {{"related", JSONValue::Array{JSONValue(uid(3).uuidString())}}},
       OvraCoreError::invalidValue("related")},
      {"stored value repeated", uid(2), {{"related", JSONValue("not a list")}},
       OvraCoreError::invalidValue("related")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailure(board, c.error, [&](Board& b) { b.patch(c.id, c.values, 10); });
  }
  expectFailure(board, OvraCoreError::emptyTitle(), [](Board& b) { b.rename(uid(1), "  ", 10); });
}

TEST(BoardEditsTest, Describe) {
  Board board = standardBoard();
  // Blank text means "no notes". On a task without notes that changes nothing; further down, the
  // same kind of text clears the stored "notes" by recording a null.
  EXPECT_EQ(board.describe(uid(1), " \n", 4), std::nullopt);
  EXPECT_EQ(changeOf(board.describe(uid(1), "  notes\n", 4)),
            Change(Change::Patched{uid(1), {{"notes", JSONValue("notes")}}}));
  EXPECT_EQ(changeOf(board.describe(uid(1), "\t", 5)),
            Change(Change::Patched{uid(1), {{"notes", JSONValue()}}}));
  expectFailure(board, OvraCoreError::unknownItem(uid(9)),
                [](Board& b) { b.describe(uid(9), "x", 6); });

  // With a schema that has no "notes" there is nothing to describe. That is decided before the
  // task is looked up, so even the unknown uid(9) gives nullopt here instead of the unknownItem
  // failure above.
  RecordSchema bare;
  bare.properties = {{.name = "title"}};
  Board noNotes({at(1, added(1))}, bare);
  EXPECT_EQ(noNotes.describe(uid(1), "x", 2), std::nullopt);
  EXPECT_EQ(noNotes.describe(uid(9), "x", 2), std::nullopt);
}

TEST(BoardEditsTest, Wait) {
  const TimeZone tokyo = *TimeZone::named("Asia/Tokyo");
  Board board = standardBoard();  // "checkAt" is a date-time there
  EXPECT_EQ(board.wait(uid(1), " \n", std::nullopt, 4, tokyo), std::nullopt);
  // The text is trimmed and the moment is written in whole seconds with the fraction dropped:
  // 10:00:00.7 becomes 10:00:00Z. That is why the call with exactly 10:00:00 below finds nothing
  // to change.
  EXPECT_EQ(changeOf(board.wait(uid(1), " Bob ", kMay1At10 + 0.7, 5, tokyo)),
            Change(Change::Patched{uid(1),
                                   {{"waitingFor", JSONValue("Bob")},
                                    {"checkAt", JSONValue("2024-05-01T10:00:00Z")}}}));
  EXPECT_EQ(board.items().at(uid(1)).stage, Stage::queue);  // waiting does not move
  EXPECT_EQ(board.wait(uid(1), "Bob", kMay1At10, 6, tokyo), std::nullopt);
  // A blank text leaves the stored one.
  EXPECT_EQ(changeOf(board.wait(uid(1), "", kMay1At10 + 3600, 7, tokyo)),
            Change(Change::Patched{uid(1), {{"checkAt", JSONValue("2024-05-01T11:00:00Z")}}}));
  expectFailure(board, OvraCoreError::unknownItem(uid(9)),
                [&](Board& b) { b.wait(uid(9), "x", std::nullopt, 8, tokyo); });

  // A date property takes the day in the given zone; no "waitingFor" ignores the text.
  RecordSchema days;
  days.properties = {{.name = "title"}, {.name = "checkAt", .kind = Kind::date()}};
  Board dayBoard({at(1, added(1))}, days);
  // Fifteen hours after 10:00Z on 1 May is 01:00Z on 2 May, 10:00 in Tokyo, and only the day is
  // stored. "Bob" leaves no trace, as this schema has no property to hold it.
  EXPECT_EQ(changeOf(dayBoard.wait(uid(1), "Bob", kMay1At10 + 15 * 3600, 2, tokyo)),
            Change(Change::Patched{uid(1), {{"checkAt", JSONValue("2024-05-02")}}}));
  // No moment is given and the text has no property to go to, so nothing is left to record.
  EXPECT_EQ(dayBoard.wait(uid(1), "Bob", std::nullopt, 3, tokyo), std::nullopt);
}

TEST(BoardEditsTest, Retype) {
  RecordSchema a, b;
  a.properties = {{.name = "title"}};
  b.properties = {{.name = "title"},
                  {.name = "size", .kind = Kind::integer(), .defaultValue = JSONValue(1)},
                  {.name = "colour", .defaultValue = JSONValue("red")},
                  {.name = "owner", .defaultValue = JSONValue("me")}};
  b.required = {"title", "size", "owner"};
  TypeSet types(RecordKind::task, {{"a", a}, {"b", b}});
  Board board({at(1, added(1)),
               at(2, Change::Added{uid(2), "t", Change::Values{{"owner", JSONValue("you")}},
                                   std::string("a")})},
              types);
  EXPECT_TRUE(board.retype(uid(1), "a", 3).empty());  // the default type already

  // The type change comes first and the filled-in defaults follow as a second event. Of the three
  // defaults in b, "colour" is not required and "owner" already holds "you", so only "size" is
  // added.
  std::vector<JournalEvent> events = board.retype(uid(2), "b", 4);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].change, Change(Change::Retyped{uid(2), std::string("b")}));
  // Only required defaults the task lacks; its own "owner" stays.
  EXPECT_EQ(events[1].change, Change(Change::Patched{uid(2), {{"size", JSONValue(1)}}}));
  EXPECT_EQ(board.typeID(board.items().at(uid(2))), "b");

  std::vector<JournalEvent> back = board.retype(uid(2), "a", 5);
  ASSERT_EQ(back.size(), 1u);
  // Going back to the default type is recorded as no type at all, not as "a".
  EXPECT_EQ(back[0].change, Change(Change::Retyped{uid(2), std::nullopt}));
  EXPECT_EQ(board.items().at(uid(2)).values.at("size"), JSONValue(1));  // values stay

  // The task is checked before the type: both are unknown here and the error names the task. The
  // next call uses a live task to reach the type's own error.
  expectFailure(board, OvraCoreError::unknownItem(uid(9)),
                [](Board& b) { b.retype(uid(9), "nope", 6); });
  expectFailure(board, OvraCoreError::unknownType("nope"),
                [](Board& b) { b.retype(uid(1), "nope", 6); });
}

TEST(BoardEditsTest, Backlinks) {
  RecordSchema schema;
  schema.properties = {{.name = "title"},
                       {.name = "related", .kind = Kind::links()},
                       {.name = "parent", .kind = Kind::uuid()}};
  // Task 2 refers to task 1 through two properties, task 3 through one, and task 4 refers only to
  // task 2. One backlink per referring property makes three for task 1, two of them from the same
  // task.
  const JSONValue toOne(uid(1).uuidString());
  Board board({at(1, added(1)), at(5, added(2)), at(3, added(3)), at(4, added(4)),
               at(6, Change::Patched{uid(2), {{"related", JSONValue::Array{toOne}}, {"parent", toOne}}}),
               at(7, Change::Patched{uid(3), {{"parent", JSONValue(toOne.string()->c_str())}}}),
               at(8, Change::Patched{uid(4), {{"related", JSONValue::Array{JSONValue(uid(2).uuidString())}}}})},
              schema);
  EXPECT_TRUE(board.backlinks(uid(3)).empty());
  std::vector<Board::Backlink> links = board.backlinks(uid(1));
  ASSERT_EQ(links.size(), 3u);
  // Items by creation moment (3 before 2), properties in schema order.
  EXPECT_EQ(links[0].item.id, uid(3));
  EXPECT_EQ(links[0].property.name, "parent");
  EXPECT_EQ(links[1].item.id, uid(2));
  EXPECT_EQ(links[1].property.name, "related");
  EXPECT_EQ(links[2].item.id, uid(2));
  EXPECT_EQ(links[2].property.name, "parent");
}

TEST(BoardEditsTest, InverseOfSingleChanges) {
  Board board = standardBoard();
  // Gives task 2 something to lose: a start at moment 4, a name, a check moment and a kept-until
  // of 99. Task 1 stays in the queue, never started and never kept, for the opposite cases.
  board.apply(at(4, moved(2, Stage::waiting)));
  board.apply(at(5, Change::Waiting{uid(2), "Bob", kMay1At10}));
  board.apply(at(6, Change::Kept{uid(2), 99}));
  const std::string check = "2024-05-01T10:00:00Z";
  struct Case {
    const char* name;
    Change change;
    std::optional<std::vector<Change>> undo;
  };
  // An empty list means there is nothing to undo, while nullopt means the change has no inverse. A
  // move's undo starts with the move back and then restores what that alone would not, such as
  // rank 1 for task 1. Renamed, Described and Waiting are undone by patching the old values, with
  // a null where there was none.
  const Case cases[] = {
      {"added", added(9), std::vector<Change>{Change::Removed{uid(9)}}},
      {"restored", Change::Restored{uid(9)}, std::vector<Change>{Change::Removed{uid(9)}}},
      {"added again of a live task", added(1), std::vector<Change>{}},
      {"retyped", Change::Retyped{uid(1), std::string("x")},
       std::vector<Change>{Change::Retyped{uid(1), std::nullopt}}},
      {"patched", Change::Patched{uid(1), {{"notes", JSONValue("n")}, {"title", JSONValue("t")}}},
       std::vector<Change>{Change::Patched{uid(1), {{"notes", JSONValue()}, {"title", JSONValue("one")}}}}},
      {"renamed", Change::Renamed{uid(1), "x"},
       std::vector<Change>{Change::Patched{uid(1), {{"title", JSONValue("one")}}}}},
      {"described", Change::Described{uid(1), "x"},
       std::vector<Change>{Change::Patched{uid(1), {{"notes", JSONValue()}}}}},
      {"waiting", Change::Waiting{uid(2), "", std::nullopt},
       std::vector<Change>{Change::Patched{uid(2), {{"checkAt", JSONValue(check)}, {"waitingFor", JSONValue("Bob")}}}}},
      {"moved out of the queue", moved(1, Stage::active),
       std::vector<Change>{Change::Moved{uid(1), Stage::queue, std::nullopt}, Change::Ranked{uid(1), 1}}},
      {"moved out of waiting", moved(2, Stage::done),
       std::vector<Change>{Change::Moved{uid(2), Stage::waiting, std::nullopt}, Change::Started{uid(2), 4},
                           Change::Patched{uid(2), {{"checkAt", JSONValue(check)}, {"waitingFor", JSONValue("Bob")}}},
                           Change::Kept{uid(2), 99}}},
      {"started", Change::Started{uid(2), 1}, std::vector<Change>{Change::Started{uid(2), 4}}},
      {"started without a start", Change::Started{uid(1), 1}, std::vector<Change>{}},
      {"removed", Change::Removed{uid(1)}, std::vector<Change>{Change::Restored{uid(1)}}},
      {"ranked", Change::Ranked{uid(3), 7}, std::vector<Change>{Change::Ranked{uid(3), 3}}},
      {"kept", Change::Kept{uid(2), 5}, std::vector<Change>{Change::Kept{uid(2), 99}}},
      {"kept of a task never kept", Change::Kept{uid(1), 5},
       std::vector<Change>{Change::Kept{uid(1), -62135769600.0}}},
      {"a change of no live task", Change::Ranked{uid(9), 1}, std::nullopt},
      {"removed of no live task", Change::Removed{uid(9)}, std::nullopt},
      {"patched of no live task", Change::Patched{uid(9), {}}, std::nullopt},
      {"commented", Change::Commented{uid(1), "c"}, std::nullopt},
      {"noted", Change::Noted{"n"}, std::nullopt},
      {"limitsChanged", Change::LimitsChanged{Limits{2, 2}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(board.inverse(c.change), c.undo) << c.name;
}

TEST(BoardEditsTest, InverseOfAListRunsAgainstTheBoardAsItWas) {
  Board board = standardBoard();
  const UUID fresh = uid(9);
  const std::vector<JournalEvent> events{at(10, added(9)), at(11, moved(9, Stage::active))};
  // The undo runs newest first: the move is taken back before the add. Task 9 is not on this
  // board, so its old stage and rank are known only by following the list: the add puts it in the
  // queue at rank 4, after 1 to 3, and the move starts from there.
  EXPECT_EQ(board.inverse(events),
            (std::vector<Change>{Change::Moved{fresh, Stage::queue, std::nullopt},
                                 Change::Ranked{fresh, 4}, Change::Removed{fresh}}));
  // One change without an inverse makes the whole list impossible to undo; there is no partial
  // result.
  const std::vector<JournalEvent> withNote{at(10, added(9)), at(11, Change::Noted{"n"})};
  EXPECT_EQ(board.inverse(withNote), std::nullopt);
  EXPECT_EQ(board.inverse(std::vector<JournalEvent>{}), std::vector<Change>{});
}

// Scripts of operations; the undo computed before a script's events are
// applied, reverted after them, brings every task back. A move back stamps a
// new enteredStageAt (and a move back to done a new finishedAt), which no
// change can restore, so those fields are left out for scripts that move.
using Events = std::vector<JournalEvent>;

// The overloads cover the result shapes of the board's operations: one event, perhaps one, or
// several. A script can thus collect them in the order they were applied, and a no-op adds
// nothing.
void push(Events& events, const JournalEvent& event) { events.push_back(event); }
void push(Events& events, const std::optional<JournalEvent>& event) {
  if (event) events.push_back(*event);
}
void push(Events& events, const std::vector<JournalEvent>& more) {
  events.insert(events.end(), more.begin(), more.end());
}

// Works on its own copy, so the boards being compared keep their real moments.
Item withoutStageMoments(Item item) {
  item.enteredStageAt = 0;
  item.finishedAt.reset();
  return item;
}

TEST(BoardEditsTest, UndoOfOperationsRestoresTheBoard) {
  const TimeZone utc = TimeZone::utc();
  struct Script {
    const char* name;
    std::function<Events(Board&)> run;
    bool moves;
  };
  const Script scripts[] = {
      {"add and start",
       [](Board& b) {
         Events e;
         push(e, b.add("new", {{"notes", JSONValue("n")}}, std::nullopt, 20));
         // The board picks the new task's id, so it is read from the Added change just recorded.
         push(e, b.move(e[0].change.as<Change::Added>()->id, Stage::active, std::nullopt, 21));
         return e;
       },
       true},
      {"edits",
       [&](Board& b) {
         Events e;
         push(e, b.patch(uid(1),
                         Patch{{"notes", JSONValue("x")},
                               {"related", JSONValue::Array{JSONValue(uid(3).uuidString())}}},
                         20));
         push(e, b.rename(uid(2), "deux", 21));
         push(e, b.describe(uid(2), "", 22));
         push(e, b.wait(uid(4), "Ann", kMay1At10 + 99, 23, utc));
         push(e, b.keep(uid(4), 500, 24));
         push(e, b.place(uid(3), uid(1), 25));
         push(e, b.toTop(uid(3), 26));
         push(e, b.retype(uid(1), "task", 27));
         return e;
       },
       false},
      {"remove, restore and move",
       [](Board& b) {
         Events e;
         push(e, b.remove(uid(1), 20));
         push(e, b.revert({Change::Restored{uid(1)}}, 21));
         push(e, b.move(uid(4), Stage::done, std::nullopt, 22));
         push(e, b.move(uid(4), Stage::active, std::nullopt, 23));
         push(e, b.move(uid(2), Stage::active, std::nullopt, 24));
         push(e, b.move(uid(2), Stage::queue, std::nullopt, 25));
         // The last step removes a task that was moved before, so the undo has to restore it
         // first; the changes that take back its moves need a live task.
         push(e, b.remove(uid(2), 26));
         return e;
       },
       true},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    Board base = standardBoard();
    // Stored notes, a name, a check moment and a kept-until give the undo old values to bring
    // back, not just nulls to write.
    base.apply(at(4, Change::Patched{uid(2), {{"notes", JSONValue("old")}}}));
    base.apply(at(5, added(4, "four")));
    base.apply(at(6, moved(4, Stage::waiting)));
    base.apply(at(7, Change::Waiting{uid(4), "Bob", kMay1At10}));
    base.apply(at(8, Change::Kept{uid(4), 77}));

    Board changed = base;
    const Events events = script.run(changed);
    ASSERT_FALSE(events.empty());
    // Must be asked of base, which has not seen the events. The changed board no longer holds the
    // old values.
    std::optional<std::vector<Change>> undo = base.inverse(events);
    ASSERT_TRUE(undo);
    const std::vector<JournalEvent> reverted = changed.revert(*undo, 100);
    ASSERT_EQ(reverted.size(), undo->size());
    // Each undo change gives exactly one event, in the same order and stamped with the moment
    // passed to revert.
    for (std::size_t i = 0; i < undo->size(); ++i) {
      EXPECT_EQ(reverted[i], JournalEvent(100, (*undo)[i]));
    }
    // Equal sizes, together with each base id being found below, prove that no extra task is left,
    // such as the one the first script adds.
    ASSERT_EQ(changed.items().size(), base.items().size());
    for (const auto& [id, item] : base.items()) {
      ASSERT_TRUE(changed.items().contains(id));
      const Item& back = changed.items().at(id);
      if (script.moves) {
        EXPECT_EQ(withoutStageMoments(back), withoutStageMoments(item)) << item.title();
      } else {
        EXPECT_EQ(back, item) << item.title();
      }
    }
    EXPECT_EQ(board_test::queueRanks(changed), board_test::queueRanks(base));
  }
}

}  // namespace
}  // namespace ovra
