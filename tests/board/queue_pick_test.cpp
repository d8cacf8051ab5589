// The queue pick: the first unblocked queue task with the blocked ones
// passed over, all blocked, or an empty queue.
#include "board/queue_pick.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "board_test_support.h"

namespace ovra {
namespace {

using board_test::uid;

// Tasks 1..count added in order at moments 1..count (queue order 1, 2, ...).
Board queueOf(int count) {
  Board board;
  for (int n = 1; n <= count; ++n) {
    // The number serves as id, title and moment at once, which ties queue order to the order of
    // adding.
    board.apply(JournalEvent(n, Change::Added{uid(n), std::string("t").append(std::to_string(n)), {}, {}}));
  }
  return board;
}

std::vector<UUID> ids(const std::vector<Item>& items) {
  std::vector<UUID> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

// Blockers are set directly on the board and name tasks 8 and 9, which were never added to it. A
// blocker therefore counts without being a task on this board.
TEST(QueuePick, SkipsBlockedTasksInQueueOrder) {
  Board board = queueOf(3);
  board.blockers[uid(1)] = {uid(9)};
  board.blockers[uid(2)] = {uid(8), uid(9)};
  const QueuePick pick = board.nextPick();
  ASSERT_EQ(pick.kind(), QueuePick::Kind::task);
  EXPECT_EQ(pick.as<QueuePick::Task>()->item.id, uid(3));
  EXPECT_EQ(ids(pick.as<QueuePick::Task>()->skipped), (std::vector<UUID>{uid(1), uid(2)}));
  EXPECT_TRUE(board.isBlocked(uid(2)));
  EXPECT_FALSE(board.isBlocked(uid(3)));
}

TEST(QueuePick, FollowsRanksNotInsertion) {
  Board board = queueOf(3);
  // A rank of 0.5 puts task 3 ahead of the two tasks added before it.
  board.apply(JournalEvent(10, Change::Ranked{uid(3), 0.5}));  // 3 goes first
  board.blockers[uid(3)] = {uid(1)};
  const QueuePick pick = board.nextPick();
  ASSERT_EQ(pick.kind(), QueuePick::Kind::task);
  EXPECT_EQ(pick.as<QueuePick::Task>()->item.id, uid(1));
  // Task 2 is not listed: only blocked tasks ahead of the pick count as skipped, not those behind
  // it.
  EXPECT_EQ(ids(pick.as<QueuePick::Task>()->skipped), (std::vector<UUID>{uid(3)}));
}

TEST(QueuePick, AllBlockedCarriesTheWholeQueue) {
  Board board = queueOf(3);
  for (int n = 1; n <= 3; ++n) board.blockers[uid(n)] = {uid(20 + n)};
  // The pick carries the tasks in queue order, compared here with the board's own list of that
  // stage.
  EXPECT_EQ(board.nextPick(), QueuePick::allBlocked(board.items(Stage::queue)));
  ASSERT_EQ(board.nextPick().as<QueuePick::AllBlocked>()->items.size(), 3u);

  // An empty list of blockers does not block.
  board.blockers[uid(2)] = {};
  EXPECT_FALSE(board.isBlocked(uid(2)));
  ASSERT_EQ(board.nextPick().kind(), QueuePick::Kind::task);
  EXPECT_EQ(board.nextPick().as<QueuePick::Task>()->item.id, uid(2));
}

TEST(QueuePick, EmptyQueueEvenWithTasksInProgress) {
  EXPECT_EQ(Board().nextPick(), QueuePick::empty());
  Board board = queueOf(1);
  // The only task leaves the queue but stays on the board. The pick must then be empty, not all
  // blocked, since no queued task is waiting on a blocker.
  board.apply(JournalEvent(5, Change::Moved{uid(1), Stage::active, {}}));
  EXPECT_EQ(board.nextPick(), QueuePick::empty());
}

}  // namespace
}  // namespace ovra
