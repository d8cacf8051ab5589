#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/flow_metrics.h"
#include "board_test_support.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

using board_test::added;
using board_test::at;
using board_test::moved;
using board_test::uid;

std::vector<UUID> ids(const std::vector<Item>& items) {
  std::vector<UUID> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

TEST(BoardQueriesTest, EmptyBoardAnswersNothing) {
  Board board;
  for (Stage stage : stage::allCases) {
    EXPECT_TRUE(board.items(stage).empty());
    EXPECT_EQ(board.count(stage), 0);
    EXPECT_FALSE(board.isFull(stage));
    EXPECT_FALSE(board.isOverLimit(stage));
    EXPECT_EQ(board.reachedLimit(uid(1), stage), std::nullopt);
  }
  EXPECT_TRUE(board.inProgress().empty());
}

TEST(BoardQueriesTest, DisplayOrders) {
  // Queue: ranks 2, 1, 1; the two equal ones created at 10:00 (task 1) and 09:00 (task 2).
  Board queue({at(36000, added(1)), at(32400, added(2)), at(40000, added(3)),
               at(40001, Change::Ranked{uid(1), 1}), at(40002, Change::Ranked{uid(2), 1}),
               at(40003, Change::Ranked{uid(3), 2})},
              Board().types);
  EXPECT_EQ(ids(queue.items(Stage::queue)), (std::vector<UUID>{uid(2), uid(1), uid(3)}));

  Board board({at(1, added(1)), at(1, added(2)), at(1, added(3)), at(1, added(4)),
               at(2, moved(2, Stage::active)), at(3, moved(1, Stage::active)),
               at(4, moved(3, Stage::done)), at(5, moved(4, Stage::done))},
              Board().types);
  EXPECT_EQ(ids(board.items(Stage::active)), (std::vector<UUID>{uid(2), uid(1)}));
  EXPECT_EQ(ids(board.items(Stage::done)), (std::vector<UUID>{uid(4), uid(3)}));
  // Equal keys fall back to the identifier, never to hash order.
  Board ties({at(1, added(5)), at(1, added(3)), at(1, added(4)), at(2, moved(5, Stage::waiting)),
              at(2, moved(3, Stage::waiting)), at(2, moved(4, Stage::waiting))},
             Board().types);
  EXPECT_EQ(ids(ties.items(Stage::waiting)), (std::vector<UUID>{uid(3), uid(4), uid(5)}));
}

// The first n of a stage are the first n of its whole order, ties and all.
TEST(BoardQueriesTest, FirstTasksOfAStage) {
  Board queue({at(36000, added(1)), at(32400, added(2)), at(40000, added(3)),
               at(40001, Change::Ranked{uid(1), 1}), at(40002, Change::Ranked{uid(2), 1}),
               at(40003, Change::Ranked{uid(3), 2}), at(40004, added(4)),
               at(40005, Change::Ranked{uid(4), 0.5})},
              Board().types);
  const std::vector<UUID> whole{uid(4), uid(2), uid(1), uid(3)};
  for (std::size_t n : {0, 1, 2, 3, 4, 9}) {
    const std::vector<UUID> first(whole.begin(), whole.begin() + std::min<std::size_t>(n, 4));
    EXPECT_EQ(ids(queue.items(Stage::queue, n)), first) << n;
  }
  EXPECT_TRUE(queue.items(Stage::done, 3).empty());
}

TEST(BoardQueriesTest, InProgressByStartAcrossStages) {
  const Date monday = 1717977600, tuesday = monday + 86400;
  Board board({at(monday - 10, added(1)), at(monday - 10, added(2)), at(monday - 10, added(3)),
               at(tuesday, moved(1, Stage::active)), at(monday, moved(2, Stage::waiting)),
               at(tuesday + 5, moved(3, Stage::active)),
               // An earlier start, recorded after the move, counts.
               at(tuesday + 6, Change::Started{uid(3), monday - 5})},
              Board().types);
  EXPECT_EQ(ids(board.inProgress()), (std::vector<UUID>{uid(3), uid(2), uid(1)}));
}

TEST(BoardQueriesTest, LimitTests) {
  std::vector<JournalEvent> events;
  for (std::uint8_t n = 1; n <= 5; ++n) events.push_back(at(n, added(n)));
  for (std::uint8_t n = 1; n <= 3; ++n) events.push_back(at(10 + n, moved(n, Stage::active)));
  Board board(events, Board().types);
  EXPECT_TRUE(board.isFull(Stage::active));
  EXPECT_FALSE(board.isOverLimit(Stage::active));
  EXPECT_EQ(board.reachedLimit(uid(4), Stage::active), 3);
  EXPECT_EQ(board.reachedLimit(uid(4), Stage::done), std::nullopt);
  board.apply(at(20, moved(4, Stage::active)));
  EXPECT_TRUE(board.isOverLimit(Stage::active));

  // No waiting limit: waiting is never full.
  board.apply(at(21, moved(5, Stage::waiting)));
  EXPECT_FALSE(board.isFull(Stage::waiting));
  EXPECT_EQ(board.reachedLimit(uid(1), Stage::waiting), std::nullopt);
  board.apply(at(22, Change::LimitsChanged{Limits{9, 1}}));
  EXPECT_TRUE(board.isFull(Stage::waiting));
  EXPECT_FALSE(board.isOverLimit(Stage::waiting));
  EXPECT_EQ(board.reachedLimit(uid(1), Stage::waiting), 1);
}

TEST(BoardQueriesTest, HomeBoardLimitsOfAScope) {
  // Combined limit 6; board B (limit 2) holds tasks 1, 2 active; board C
  // (limit 3) holds tasks 3, 4 active and 5 in the queue; task 6 is on board
  // D, which has no limits entry.
  std::vector<JournalEvent> events{at(0, Change::LimitsChanged{Limits{6, std::nullopt}})};
  for (std::uint8_t n = 1; n <= 7; ++n) events.push_back(at(n, added(n)));
  for (std::uint8_t n = 1; n <= 4; ++n) events.push_back(at(10 + n, moved(n, Stage::active)));
  Board board(events, Board().types);
  board.boardLimits = {{"B", Limits{2, std::nullopt}}, {"C", Limits{3, 1}}};
  board.homes = {{uid(1), "B"}, {uid(2), "B"}, {uid(3), "C"}, {uid(4), "C"},
                 {uid(5), "C"}, {uid(6), "D"}, {uid(7), "B"}};
  EXPECT_EQ(board.reachedLimit(uid(7), Stage::active), 2);
  EXPECT_EQ(board.reachedLimit(uid(5), Stage::active), std::nullopt);
  EXPECT_EQ(board.reachedLimit(uid(6), Stage::active), std::nullopt);
  EXPECT_EQ(board.reachedLimit(uid(7), Stage::waiting), std::nullopt);  // B: no waiting limit
  EXPECT_EQ(board.reachedLimit(uid(5), Stage::done), std::nullopt);
  // Board C's waiting limit 1, reached by one of its tasks.
  board.apply(at(30, moved(4, Stage::waiting)));
  EXPECT_EQ(board.reachedLimit(uid(5), Stage::waiting), 1);
  // A task without a home counts for no board.
  board.homes.erase(uid(4));
  EXPECT_EQ(board.reachedLimit(uid(5), Stage::waiting), std::nullopt);
  // The combined limit answers first.
  board.limits = Limits{2, std::nullopt};
  EXPECT_EQ(board.reachedLimit(uid(5), Stage::active), 2);
}

TEST(BoardQueriesTest, RecordTypes) {
  RecordSchema a, b;
  a.properties = {{.name = "title"}};
  b.properties = {{.name = "title"}, {.name = "size"}};
  TypeSet types(RecordKind::task, {{"a", a}, {"b", b}});
  Board board({at(1, Change::Added{uid(1), "t", std::nullopt, std::string("a")}),
               at(1, Change::Added{uid(2), "t", std::nullopt, std::string("gone")}),
               at(1, added(3)), at(2, Change::Removed{uid(3)})},
              types, std::string("b"));
  EXPECT_EQ(board.defaultTypeID(), "b");
  EXPECT_EQ(board.schema(), b);
  EXPECT_EQ(board.typeID(board.items().at(uid(1))), "a");
  EXPECT_EQ(board.schema(uid(1)), a);
  // A stored type the set no longer holds reads as the default type.
  EXPECT_EQ(board.typeID(board.items().at(uid(2))), "b");
  EXPECT_EQ(board.schema(uid(2)), b);
  // Removed and unknown tasks answer the default schema.
  EXPECT_EQ(board.schema(uid(3)), b);
  EXPECT_EQ(board.schema(uid(9)), b);

  Board firstIsDefault({}, types);
  EXPECT_EQ(firstIsDefault.defaultTypeID(), "a");

  Board none({at(1, added(1))}, TypeSet(RecordKind::task, {}));
  EXPECT_EQ(none.defaultTypeID(), "");
  EXPECT_EQ(none.schema(), RecordSchema());
  EXPECT_EQ(none.typeID(none.items().at(uid(1))), "");
  EXPECT_EQ(none.schema(uid(1)).kind, RecordKind::task);
  EXPECT_TRUE(none.schema(uid(1)).properties.empty());
}

// An open part holds the tasks in progress and the queue's head, and tells
// the queue's length and the finished tasks' number and cycle times as the
// whole board does, also as the tasks it holds are finished, until an event
// it cannot follow (a new limits epoch).
TEST(BoardQueriesTest, AnOpenPartTellsTheQueueAndTheFinishedTasksAsTheWholeBoard) {
  Board whole;
  // Task 1 is done before the epoch of the limits change at 1000 and does not
  // count; tasks 2 ... 13 finish after it with cycle times 100, 200, ...;
  // tasks 14 ... 16 are active, 17 ... 26 queued.
  whole.apply(at(0, added(1)));
  whole.apply(at(1, moved(1, Stage::active)));
  whole.apply(at(2, moved(1, Stage::done)));
  whole.apply(at(1000, Change::LimitsChanged{Limits{5, std::nullopt}}));
  for (std::uint8_t n = 2; n <= 26; ++n) whole.apply(at(1000 + n, added(n)));
  for (std::uint8_t n = 2; n <= 16; ++n) whole.apply(at(2000, moved(n, Stage::active)));
  for (std::uint8_t n = 2; n <= 13; ++n) whole.apply(at(2000 + 100.0 * (n - 1), moved(n, Stage::done)));

  Board open = whole.openPart(4);
  EXPECT_EQ(open.countHeld(Stage::queue), 4);
  EXPECT_EQ(open.count(Stage::queue), 10);
  EXPECT_EQ(open.items(Stage::queue), whole.items(Stage::queue, 4));
  EXPECT_EQ(open.items(Stage::active), whole.items(Stage::active));
  EXPECT_EQ(open.count(Stage::done), 0);

  const Calendar utc(TimeZone::utc());
  auto expectAlike = [&](const char* when) {
    const FlowMetrics onWhole(whole, 9000, utc);
    const FlowMetrics onOpen(open, 9000, utc);
    EXPECT_EQ(onOpen.finishedCount(), onWhole.finishedCount()) << when;
    EXPECT_EQ(onOpen.cycleTimes(), onWhole.cycleTimes()) << when;
    EXPECT_EQ(open.count(Stage::queue), whole.count(Stage::queue)) << when;
  };
  expectAlike("as cut");
  // Twelve cycle times 100 ... 1200: ranks 6, 11 and 12.
  ASSERT_EQ(FlowMetrics(whole, 9000, utc).cycleTimes(), (Percentiles<double>{600, 1100, 1200}));
  EXPECT_EQ(FlowMetrics(whole, 9000, utc).finishedCount(), 12);

  // The same events on both: finishing the active tasks (cycle times 5000 ...),
  // starting a queued one, adding one; an open part of the open part goes on.
  for (Board* board : {&whole, &open}) {
    board->apply(at(7000, moved(14, Stage::done)));
    board->apply(at(7100, moved(17, Stage::active)));
    board->apply(at(7200, added(40)));
    board->apply(at(8000, moved(15, Stage::done)));
  }
  expectAlike("after finishing");
  open = open.openPart(2);
  expectAlike("cut again");
  EXPECT_EQ(open.countHeld(Stage::queue), 2);
  EXPECT_EQ(FlowMetrics(open, 9000, utc).finishedCount(), 14);

  // A new epoch: only the whole board knows which done tasks started in it.
  open.apply(at(8500, Change::LimitsChanged{Limits{4, std::nullopt}}));
  ASSERT_TRUE(open.cut().has_value());
  EXPECT_FALSE(open.cut()->finished.has_value());
  // A whole board has no cut.
  EXPECT_FALSE(whole.cut().has_value());
}

}  // namespace
}  // namespace ovra
