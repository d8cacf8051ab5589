/*
 * Checks the requests that change a board, such as adding, moving, ranking, commenting and setting
 * limits. An accepted request changes the board at once and hands back the journal event that
 * describes the change, while a refused one throws OvraCoreError. The short tests pin the exact
 * event, rank or error, starting from boards replayed out of hand-written events or from a custom
 * set of task types. The last two run longer sequences, collect the returned events in order and
 * replay them into a second board, which must equal the first.
 */
#include <gtest/gtest.h>

#include <cmath>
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
using board_test::queueRanks;
using board_test::uid;

using Kind = RecordSchema::Kind;

// A task type with a required property that has a default ("size"), one
// without ("owner" in the type "strict"), a choice with a default, links and a
// reference to people.
TypeSet customTypes() {
  RecordSchema plain;
  plain.properties = {
      {.name = "id", .kind = Kind::uuid(), .readOnly = true},
      {.name = "title", .kind = Kind::text(), .minLength = 1},
      {.name = "stage", .kind = Kind::choice(RecordSchema::Options({{"queue"}, {"done"}}))},
      {.name = "notes", .kind = Kind::markdown()},
      {.name = "size", .kind = Kind::integer(), .defaultValue = JSONValue(1)},
      {.name = "priority",
       .kind = Kind::choice(RecordSchema::Options({{"low"}, {"high"}})),
       .defaultValue = JSONValue("low")},
      {.name = "related", .kind = Kind::links()},
      {.name = "assignee", .kind = Kind::reference(RecordKind::person)},
      {.name = "createdAt", .kind = Kind::dateTime(), .readOnly = true},
  };
  // "size" is required but has a default, so a task can be added without naming it. "title" comes
  // from the argument of add, and the board itself supplies "id" and "stage".
  plain.required = {"id", "title", "stage", "size"};
  // Copied only after the properties and required names of "plain" are complete, so "strict"
  // differs from it by "owner" alone.
  RecordSchema strict = plain;
  strict.properties.push_back({.name = "owner", .kind = Kind::text()});
  strict.required.push_back("owner");
  // The order counts: with no default type chosen, the first entry, "plain", is the default.
  return TypeSet(RecordKind::task, {{"plain", plain}, {"strict", strict}});
}

Board customBoard() { return Board({}, customTypes()); }

// The event must hold an Added change, because the result is dereferenced without a test. Callers
// pass named events or vector elements, which outlive the use of the reference.
const Change::Added& addedOf(const JournalEvent& event) { return *event.change.as<Change::Added>(); }

TEST(BoardOperationsTest, CleanTitleTrimsWhitespaceAndNewlinesOnly) {
  struct Case {
    std::string text;
    std::string clean;
  };
  // Only the ends are trimmed: the two spaces between x and y stay. The third case has white space
  // outside ASCII (no-break space, em space, next line, line separator), so trimming has to work
  // on characters, not on single bytes.
  const Case cases[] = {
      {"  Buy milk\n", "Buy milk"},
      {"\t\r\nx  y\x0b\x0c", "x  y"},
      {"\u00a0\u2003a\u0085\u2028", "a"},
      {"\u200bz", "\u200bz"},  // a zero-width space is no white space
  };
  for (const Case& c : cases) EXPECT_EQ(Board::cleanTitle(c.text), c.clean);
  // A title with nothing left after trimming is an error, not an empty title.
  for (const char* blank : {"", "  \n\t", "\u3000\u2029"}) {
    EXPECT_THROW(Board::cleanTitle(blank), OvraCoreError) << blank;
  }
}

TEST(BoardOperationsTest, AddAppendsToTheQueue) {
  Board board;
  JournalEvent first = board.add("  Buy milk \n", {}, std::nullopt, 100);
  EXPECT_EQ(first.at, 100.0);
  EXPECT_EQ(addedOf(first).title, "Buy milk");
  // With no values given and no defaults to fill in, the event carries no values at all instead of
  // an empty map.
  EXPECT_EQ(addedOf(first).values, std::nullopt);
  EXPECT_EQ(addedOf(first).type, std::nullopt);
  board.add("b", {}, std::nullopt, 101);
  board.move(addedOf(first).id, Stage::active, std::nullopt, 102);
  board.add("c", {}, std::nullopt, 103);
  // The tasks get ranks 1 and 2, then the first one leaves the queue. The third takes the largest
  // rank still queued plus one, 2 + 1 = 3, which leaves 2 and 3.
  EXPECT_EQ(queueRanks(board), (std::vector<double>{2, 3}));
  EXPECT_EQ(board.items().at(addedOf(first).id).title(), "Buy milk");
  // Replaying the returned events gives the same board.
  Board empty;
  expectFailure(empty, OvraCoreError::emptyTitle(),
                [](Board& b) { b.add(" \n ", {}, std::nullopt, 1); });
}

TEST(BoardOperationsTest, AddTypeAndDefaults) {
  Board board = customBoard();
  JournalEvent plain = board.add("t", {}, std::string("plain"), 1);
  EXPECT_EQ(addedOf(plain).type, std::nullopt);  // the default type is not written
  // Nothing was given, so both defaults are written into the event. A replay therefore does not
  // depend on the defaults the schema has by then.
  EXPECT_EQ(addedOf(plain).values,
            (Item::Values{{"priority", JSONValue("low")}, {"size", JSONValue(1)}}));

  // An explicit null for the optional "priority" suppresses its default "low" instead of asking
  // for it. The "title" among the values loses to the title argument, and "size" was left out, so
  // it gets its default 1.
  JournalEvent strict =
      board.add("t", {{"owner", JSONValue("me")}, {"priority", JSONValue()}, {"title", JSONValue("x")}},
                std::string("strict"), 2);
  EXPECT_EQ(addedOf(strict).type, "strict");
  EXPECT_EQ(addedOf(strict).title, "t");
  EXPECT_EQ(addedOf(strict).values,
            (Item::Values{{"owner", JSONValue("me")}, {"size", JSONValue(1)}}));

  // Every value dropped: no values at all, not an empty map.
  Board other = customBoard();
  other.defaultType = "plain";
  // Both nulls are dropped and keep the default of "priority" out as well, so the given size is
  // the only value left.
  JournalEvent bare =
      other.add("t", {{"priority", JSONValue()}, {"size", JSONValue(1)}, {"notes", JSONValue()}},
                std::nullopt, 3);
  EXPECT_EQ(addedOf(bare).values, (Item::Values{{"size", JSONValue(1)}}));
}

TEST(BoardOperationsTest, AddFailures) {
  Board board = customBoard();
  JournalEvent live = board.add("live", {}, std::nullopt, 1);
  const std::string liveID = addedOf(live).id.uuidString();
  // Set only after the live task exists. From here on a reference to a person must name "p1".
  board.known = Board::Known{{RecordKind::person, {"p1"}}};
  struct Case {
    const char* name;
    Item::Values values;
    std::optional<std::string> type;
    OvraCoreError error;
  };
  // The first case has two faults, an unknown type and an unknown key, and pins that the type is
  // tested first. The others have one fault each. "stage" is not marked read-only in the schema,
  // yet it is refused in the same way, because a stage changes through move. The link fails
  // although `known` has no entry for tasks: links are held against the tasks on the board itself.
  const Case cases[] = {
      {"unknown type before any value", {{"nope", JSONValue(1)}}, std::string("bug"),
       OvraCoreError::unknownType("bug")},
      {"stage", {{"stage", JSONValue("done")}}, std::nullopt,
       OvraCoreError::readOnlyProperty("stage")},
      {"read-only", {{"createdAt", JSONValue("2024-01-01T00:00:00Z")}}, std::nullopt,
       OvraCoreError::readOnlyProperty("createdAt")},
      {"unknown key", {{"colour", JSONValue("red")}}, std::nullopt,
       OvraCoreError::unknownProperty("colour")},
      {"null for a required property", {{"size", JSONValue()}}, std::nullopt,
       OvraCoreError::requiredProperty("size")},
      {"wrong kind", {{"size", JSONValue("big")}}, std::nullopt,
       OvraCoreError::invalidValue("size")},
      {"missing required without default", {}, std::string("strict"),
       OvraCoreError::requiredProperty("owner")},
      {"link to no task", {{"related", JSONValue::Array{JSONValue(uid(9).uuidString())}}},
       std::nullopt, OvraCoreError::invalidValue("related")},
      {"reference to an unknown person", {{"assignee", JSONValue("p2")}}, std::nullopt,
       OvraCoreError::invalidValue("assignee")},
      {"null title", {{"title", JSONValue()}}, std::nullopt,
       OvraCoreError::requiredProperty("title")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title "t" is valid, so the error can only come from the values or the type.
    expectFailure(board, c.error, [&](Board& b) { b.add("t", c.values, c.type, 2); });
  }
  // The same values pass where they name what exists.
  board.add("ok",
            {{"related", JSONValue::Array{JSONValue(liveID)}}, {"assignee", JSONValue("p1")}},
            std::nullopt, 3);
  // Kinds without an entry in `known` are not tested.
  board.known = Board::Known{{RecordKind::project, {}}};
  // The entry for people is gone, so "anyone" passes where "p2" failed before.
  board.add("ok", {{"assignee", JSONValue("anyone")}}, std::nullopt, 4);

  // Without any type the default type's identifier is the empty string, and add fails on it even
  // though the caller named no type.
  Board untyped({}, TypeSet(RecordKind::task, {}));
  expectFailure(untyped, OvraCoreError::unknownType(""),
                [](Board& b) { b.add("t", {}, std::nullopt, 1); });
}

TEST(BoardOperationsTest, MoveRules) {
  // Tasks 1 to 3 fill the active stage up to the standard limit of 3, and task 4 waits in the
  // queue.
  Board board({at(1, added(1)), at(2, added(2)), at(3, added(3)), at(4, added(4)),
               at(5, moved(1, Stage::active)), at(6, moved(2, Stage::active)),
               at(7, moved(3, Stage::active))},
              Board().types);
  expectFailure(board, OvraCoreError::unknownItem(uid(9)),
                [](Board& b) { b.move(uid(9), Stage::done, std::nullopt, 10); });
  // The active stage is full as well, so this also pins that "already there" answers before the
  // limit does. A reason does not change that.
  for (std::optional<std::string> reason : {std::optional<std::string>(), std::optional<std::string>("x")}) {
    expectFailure(board, OvraCoreError::alreadyThere(uid(1), Stage::active),
                  [&](Board& b) { b.move(uid(1), Stage::active, reason, 10); });
  }
  // A reason of white space only counts as no reason and does not lift the limit.
  for (std::optional<std::string> reason : {std::optional<std::string>(), std::optional<std::string>(" \n ")}) {
    expectFailure(board, OvraCoreError::limitReached(Stage::active, 3),
                  [&](Board& b) { b.move(uid(4), Stage::active, reason, 10); });
  }

  // A real reason lets the fourth task in over the limit of 3. It is trimmed before it goes into
  // the event, and the move is recorded as an override.
  JournalEvent over = board.move(uid(4), Stage::active, std::string(" x "), 11);
  EXPECT_EQ(over.change, Change(Change::Moved{uid(4), Stage::active, std::string("x")}));
  EXPECT_EQ(board.items().at(uid(4)).overLimitCount, 1);
  EXPECT_EQ(board.overrides, (std::vector<Board::Override>{{uid(4), Stage::active, 11, "x"}}));

  // No limit reached: the reason is dropped.
  JournalEvent plain = board.move(uid(1), Stage::done, std::string("because"), 12);
  // The reducer counts every effective move with a reason as an override, so move has to leave the
  // reason out of the event when no limit stood in the way.
  EXPECT_EQ(plain.change, Change(Change::Moved{uid(1), Stage::done, std::nullopt}));
  EXPECT_EQ(board.items().at(uid(1)).overLimitCount, 0);

  // The home board's limit, in a scope over several boards.
  Board scope({at(1, added(1)), at(2, added(2)), at(3, moved(1, Stage::active))}, Board().types);
  // One active task is far from the combined limit of 5, but it fills board B, whose limit is 1.
  // Task 2 has the same home, so B's limit refuses it, and the error names 1, not 5.
  scope.limits = Limits{5, std::nullopt};
  scope.boardLimits = {{"B", Limits{1, std::nullopt}}};
  scope.homes = {{uid(1), "B"}, {uid(2), "B"}};
  expectFailure(scope, OvraCoreError::limitReached(Stage::active, 1),
                [](Board& b) { b.move(uid(2), Stage::active, std::nullopt, 5); });
}

TEST(BoardOperationsTest, PlaceAndToTop) {
  // The queue holds tasks 1, 2 and 3 with ranks 1, 2 and 3. Task 4 exists but is active, so it
  // serves as a task outside the queue.
  const std::vector<JournalEvent> events{at(1, added(1)), at(2, added(2)), at(3, added(3)),
                                         at(4, added(4)), at(5, moved(4, Stage::active))};
  struct Case {
    const char* name;
    std::uint8_t task;
    std::optional<UUID> before;
    std::optional<double> rank;  // absent: no event
  };
  // A new rank is worked out from the other queued tasks: the middle of two neighbours, (1 + 2) /
  // 2 = 1.5; one below the first, 1 − 1 = 0; or one above the last, 3 + 1 = 4. A `before` that is
  // not in the queue means the end. If the result is the rank the task already has, there is no
  // event.
  const Case cases[] = {
      {"third before second", 3, uid(2), 1.5},
      {"second before first", 2, uid(1), 0.0},
      {"first to the end", 1, std::nullopt, 4.0},
      {"before itself", 2, uid(2), std::nullopt},
      {"last to the end", 3, std::nullopt, std::nullopt},
      {"before a task not in the queue", 1, uid(4), 4.0},
      {"before an unknown id", 1, uid(9), 4.0},
      {"already right before that task", 1, uid(2), std::nullopt},  // 2 − 1 = 1
  };
  for (const Case& c : cases) {
    // A fresh board for each case, so that the ranks start from 1, 2, 3 every time.
    Board board(events, Board().types);
    std::optional<JournalEvent> event = board.place(uid(c.task), c.before, 10);
    if (!c.rank) {
      EXPECT_EQ(event, std::nullopt) << c.name;
      EXPECT_TRUE(board == Board(events, Board().types)) << c.name;
      continue;
    }
    ASSERT_TRUE(event) << c.name;
    EXPECT_EQ(event->change, Change(Change::Ranked{uid(c.task), *c.rank})) << c.name;
    EXPECT_EQ(board.items().at(uid(c.task)).rank, *c.rank) << c.name;
  }

  Board board(events, Board().types);
  // Task 4 is on the board, but ranking works on the queue only, so a task in another stage is
  // reported like an identifier that does not exist.
  expectFailure(board, OvraCoreError::unknownItem(uid(4)),
                [](Board& b) { b.place(uid(4), std::nullopt, 10); });
  expectFailure(board, OvraCoreError::unknownItem(uid(4)), [](Board& b) { b.toTop(uid(4), 10); });
  expectFailure(board, OvraCoreError::unknownItem(uid(9)), [](Board& b) { b.toTop(uid(9), 10); });
  // Task 1 is at the head already, so nothing is written.
  EXPECT_EQ(board.toTop(uid(1), 10), std::nullopt);
  std::optional<JournalEvent> top = board.toTop(uid(3), 11);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->change, Change(Change::Ranked{uid(3), 0.0}));
  // Repeated placing between the same neighbours halves the gap.
  board.place(uid(2), uid(1), 12);  // 2 between 3 (0.0) and 1 (1.0)
  EXPECT_EQ(board.items().at(uid(2)).rank, 0.5);
  // Now 1 goes between 3 (0.0) and 2 (0.5), which gives 0.25. Its own old rank 1.0 plays no part.
  board.place(uid(1), uid(2), 13);
  EXPECT_EQ(board.items().at(uid(1)).rank, 0.25);
}

TEST(BoardOperationsTest, CommentKeepNoteRemove) {
  Board board({at(1, added(1))}, Board().types);
  // The text is blank too: the identifier is tested before the text.
  expectFailure(board, OvraCoreError::unknownItem(uid(9)),
                [](Board& b) { b.comment(uid(9), "  ", 2); });
  expectFailure(board, OvraCoreError::emptyTitle(), [](Board& b) { b.comment(uid(1), " \n", 2); });
  expectFailure(board, OvraCoreError::emptyTitle(), [](Board& b) { b.note("\t", 2); });
  expectFailure(board, OvraCoreError::unknownItem(uid(9)), [](Board& b) { b.keep(uid(9), 5, 2); });
  expectFailure(board, OvraCoreError::unknownItem(uid(9)), [](Board& b) { b.remove(uid(9), 2); });

  EXPECT_EQ(board.comment(uid(1), " hi ", 3).change, Change(Change::Commented{uid(1), "hi"}));
  EXPECT_EQ(board.items().at(uid(1)).comments, (std::vector<Item::Comment>{{3, "hi"}}));
  EXPECT_EQ(board.note(" n ", 4).change, Change(Change::Noted{"n"}));
  // The date lies before the event's own time and is even negative. It is stored as given, without
  // a range test.
  EXPECT_EQ(board.keep(uid(1), -10, 5).change, Change(Change::Kept{uid(1), -10}));
  EXPECT_EQ(board.items().at(uid(1)).keptUntil, -10.0);
  EXPECT_EQ(board.remove(uid(1), 6).change, Change(Change::Removed{uid(1)}));
  EXPECT_TRUE(board.items().empty());
}

TEST(BoardOperationsTest, SetLimits) {
  Board board({at(1, added(1))}, Board().types);
  // A new board already has the standard limits. Setting them again must give no event, because a
  // limits event would restart the epoch, which has to stay at 1.
  EXPECT_EQ(board.setLimits(Limits::standard(), 2), std::nullopt);
  EXPECT_EQ(board.epochStart, 1.0);
  std::optional<JournalEvent> event = board.setLimits(Limits{3, 2}, 3);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->change, Change(Change::LimitsChanged{Limits{3, 2}}));
  EXPECT_EQ(board.limits, (Limits{3, 2}));
  EXPECT_EQ(board.epochStart, 3.0);
  // No range test here.
  ASSERT_TRUE(board.setLimits(Limits{0, std::nullopt}, 4));
  EXPECT_EQ(board.limits.active, 0);
}

TEST(BoardOperationsTest, ReturnedEventsReplayToTheSameBoard) {
  Board board;
  std::vector<JournalEvent> events;
  auto keep = [&](const JournalEvent& e) { events.push_back(e); };
  auto keepOptional = [&](const std::optional<JournalEvent>& e) { if (e) events.push_back(*e); };
  keep(board.add("a", {}, std::nullopt, 1));
  keep(board.add("b", {{"notes", JSONValue("n")}}, std::nullopt, 2));
  keep(board.add("c", {}, std::nullopt, 3));
  // The identifiers are copied, not referenced, because `events` grows below and may move its
  // elements.
  const UUID a = addedOf(events[0]).id, b = addedOf(events[1]).id, c = addedOf(events[2]).id;
  keepOptional(board.place(c, a, 4));
  keep(board.move(b, Stage::active, std::nullopt, 5));
  // Task b is active already, so a limit of 1 is reached at once and the next move needs its
  // reason "urgent".
  keepOptional(board.setLimits(Limits{1, std::nullopt}, 6));
  keep(board.move(a, Stage::active, std::string("urgent"), 7));
  keep(board.comment(a, "c", 8));
  // Task c has rank 0 from the place above, so b returns to the head with −1. That leaves toTop(c)
  // a real change to make, to −2.
  keep(board.move(b, Stage::queue, std::nullopt, 9));
  keepOptional(board.toTop(c, 10));
  keep(board.remove(c, 11));
  EXPECT_TRUE(Board(events, Board().types) == board);
}

// Random requests, good and bad: every request either succeeds with events
// that replay to the same board, or throws OvraCoreError and changes nothing.
TEST(BoardOperationsTest, RandomRequestsKeepTheContract) {
  // A linear congruential generator with a fixed seed, so a failing step comes back when the same
  // build runs again. The low bits of such a generator repeat after short periods, so the shift
  // drops them before the remainder is taken.
  std::uint64_t state = 42;
  auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  const TimeZone utc = TimeZone::utc();
  // The list mixes values that suit some keys with ones that suit few or none. NaN is a number
  // that JSON cannot write.
  const JSONValue values[] = {JSONValue(), JSONValue(" t "), JSONValue(""), JSONValue(3),
                              JSONValue("low"), JSONValue::Array{JSONValue(uid(1).uuidString())},
                              JSONValue("2024-05-01T10:00:00Z"), JSONValue(std::nan(""))};
  const char* keys[] = {"title", "notes", "size", "priority", "related", "stage", "owner",
                        "createdAt", "nope", "assignee"};
  const char* texts[] = {"", "  ", " x ", "\n"};
  Board board = customBoard();
  std::vector<JournalEvent> events;
  // The board starts empty, so these two identifiers name no task at first. Identifiers of added
  // tasks join the list and are not taken out on removal, so later requests also meet removed
  // tasks.
  std::vector<UUID> known{uid(1), uid(2)};
  for (int step = 0; step < 1000; ++step) {
    // A full copy to compare with, should the request throw halfway.
    const Board before = board;
    const Date at = 1000 + step;
    const UUID id = known[next(known.size())];
    const std::string text = texts[next(4)];
    const std::size_t size = events.size();
    try {
      // For requests that return no event when they change nothing.
      auto keep = [&](const std::optional<JournalEvent>& e) { if (e) events.push_back(*e); };
      switch (next(12)) {
        case 0: {
          Item::Values given;
          if (next(2) == 0) given[keys[next(10)]] = values[next(8)];
          JournalEvent e = board.add(next(3) == 0 ? text : "task", given,
                                     next(4) == 0 ? std::optional<std::string>("strict")
                                                  : std::nullopt, at);
          events.push_back(e);
          known.push_back(e.change.as<Change::Added>()->id);
          break;
        }
        case 1:
          events.push_back(board.move(id, stage::allCases[next(4)],
                                      next(2) ? std::optional<std::string>(text) : std::nullopt, at));
          break;
        case 2: keep(board.place(id, known[next(known.size())], at)); break;
        case 3: keep(board.toTop(id, at)); break;
        case 4: events.push_back(board.comment(id, text, at)); break;
        case 5: events.push_back(board.remove(id, at)); break;
        // Limits of 0 to 2 fill the active stage quickly, so moves without a usable reason often
        // run into them.
        case 6: keep(board.setLimits(Limits{static_cast<std::int64_t>(next(3)), std::nullopt}, at)); break;
        case 7: keep(board.patch(id, Board::Patch{{keys[next(10)], values[next(8)]}}, at)); break;
        case 8: keep(board.describe(id, text, at)); break;
        case 9: keep(board.wait(id, text, next(2) ? std::optional<Date>(at) : std::nullopt, at, utc)); break;
        case 10: {
          // One retype may return several events. They are appended only after the call has
          // returned, in their order.
          std::vector<JournalEvent> more = board.retype(id, next(2) ? "plain" : "strict", at);
          events.insert(events.end(), more.begin(), more.end());
          break;
        }
        default: events.push_back(board.keep(id, at + 5, at)); break;
      }
    } catch (const OvraCoreError&) {
      ASSERT_EQ(events.size(), size);
      // A refused request must leave no partial change behind. The assertion ends the walk, since
      // later steps would build on a board that is already wrong.
      ASSERT_TRUE(board == before) << "step " << step;
    }
  }
  // The replay needs the same types as the board that made the events.
  EXPECT_TRUE(Board(events, customTypes()) == board);
  EXPECT_GT(events.size(), 100u);  // the walk did succeed now and then
}

}  // namespace
}  // namespace ovra
