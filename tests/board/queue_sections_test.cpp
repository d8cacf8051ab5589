// Queue sections: the recent section (opened or created within the window,
// latest first, ties in queue order), the rest, positions and groups.
#include "board/queue_sections.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "board/board.h"
#include "board/recent_opens.h"
#include "board_test_support.h"

namespace ovra {
namespace {

constexpr Date kDay = 86400;
// A fixed present keeps the window arithmetic independent of the clock.
constexpr Date kNow = 1'800'000'000;

using board_test::uid;

std::vector<UUID> ids(const std::vector<Item>& items) {
  std::vector<UUID> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

// Queue tasks 1..created.size() in this queue order, each created at its moment.
Board queueCreatedAt(const std::vector<Date>& created) {
  Board board;
  for (std::size_t i = 0; i < created.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    board.apply(JournalEvent(created[i], Change::Added{uid(n), "t", {}, {}}));
    // The explicit rank fixes the queue order as 1, 2, 3 and so on, whatever the creation moments
    // are. Tests can then make a later task in the queue older or newer than an earlier one.
    board.apply(JournalEvent(created[i], Change::Ranked{uid(n), static_cast<double>(n)}));
  }
  return board;
}

auto opensOf(std::map<int, Date> opens) {
  // The map is moved into the closure, so the returned lookup stays valid after the argument is
  // gone. A task without an entry gives no moment, which stands for never opened.
  return [opens = std::move(opens)](const UUID& id) -> std::optional<Date> {
    for (const auto& [n, at] : opens) {
      if (uid(n) == id) return at;
    }
    return std::nullopt;
  };
}

TEST(QueueSections, RecentByLatestOpenOrCreationThenQueueOrder) {
  const Date old = kNow - 30 * kDay;
  // 1: opened 1 day ago; 2: created 2 days ago, never opened; 3: opened
  // 8 days ago, created earlier (not recent); 4 and 5: opened at one moment.
  const Board board = queueCreatedAt({old, kNow - 2 * kDay, old, old, old});
  const QueueSections sections(
      board,
      opensOf({{1, kNow - kDay}, {3, kNow - 8 * kDay}, {4, kNow - 3 * kDay}, {5, kNow - 3 * kDay}}),
      kNow);
  // Ages of 1, 2, 3 and 3 days give this order. Task 2 gets in by its creation alone, and the tie
  // between 4 and 5 falls back to queue order.
  EXPECT_EQ(ids(sections.recent), (std::vector<UUID>{uid(1), uid(2), uid(4), uid(5)}));
  EXPECT_EQ(ids(sections.rest), (std::vector<UUID>{uid(3)}));
  ASSERT_EQ(sections.positions.size(), 5u);
  // Positions count from 1 over the whole queue, not within a section: task 3 keeps position 3
  // although it is the first of the rest.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(sections.positions.at(uid(n)), n);
}

// The three tasks are 10, 20 and 30 seconds old. A window of 20 seconds therefore takes the second
// task exactly at its edge and leaves out the third. Limits of zero or below give an empty recent
// section.
TEST(QueueSections, LimitAndWindow) {
  const Board board = queueCreatedAt({kNow - 10, kNow - 20, kNow - 30});
  struct Case {
    std::int64_t limit;
    double window;
    std::vector<UUID> recent;
  };
  const Case cases[] = {
      {2, QueueSections::recentWindow, {uid(1), uid(2)}},
      {5, QueueSections::recentWindow, {uid(1), uid(2), uid(3)}},
      {5, 20, {uid(1), uid(2)}},  // the cutoff itself counts
      {0, QueueSections::recentWindow, {}},
      {-3, QueueSections::recentWindow, {}},
  };
  for (const Case& c : cases) {
    const QueueSections sections(board, opensOf({}), kNow, c.limit, c.window);
    EXPECT_EQ(ids(sections.recent), c.recent) << c.limit << " " << c.window;
    // Tasks cut off by the limit or the window move to the rest, so none is lost or listed twice.
    EXPECT_EQ(sections.recent.size() + sections.rest.size(), 3u);
    EXPECT_EQ(sections.positions.size(), 3u);
  }
}

// Both tasks are in the older form of opens, which dates them in the distant past. Task 2 is
// recent because the later of open and creation counts and it was created a day ago. Task 1,
// created 20 days ago, has nothing recent to go by.
TEST(QueueSections, OlderOpensNeverMakeATaskRecent) {
  const Board board = queueCreatedAt({kNow - 20 * kDay, kNow - kDay});
  const RecentOpens opens = RecentOpens::legacy({uid(1).uuidString(), uid(2).uuidString()});
  const QueueSections sections(
      board, [&](const UUID& id) { return opens.openedAt(id.uuidString()); }, kNow);
  EXPECT_EQ(ids(sections.recent), (std::vector<UUID>{uid(2)}));
}

TEST(QueueSections, GroupsInOrderOfFirstKeyAbsentKeyIncluded) {
  const Date old = kNow - 30 * kDay;
  const Board board = queueCreatedAt({old, old, old, kNow});
  const QueueSections sections(board, opensOf({}), kNow);
  ASSERT_EQ(ids(sections.recent), (std::vector<UUID>{uid(4)}));
  const std::map<UUID, std::optional<std::string>> keys = {
      {uid(1), "x"}, {uid(2), std::nullopt}, {uid(3), "x"}, {uid(4), "y"}};
  // Groups are formed from the rest only. Tasks 1 and 3 share a group although task 2 stands
  // between them, so equal keys need not be neighbours.
  const auto groups = sections.groups([&](const Item& item) { return keys.at(item.id); });
  ASSERT_EQ(groups.size(), 2u);  // the recent task's key "y" forms no group
  EXPECT_EQ(groups[0].key, "x");
  EXPECT_EQ(ids(groups[0].items), (std::vector<UUID>{uid(1), uid(3)}));
  EXPECT_EQ(groups[1].key, std::nullopt);
  EXPECT_EQ(ids(groups[1].items), (std::vector<UUID>{uid(2)}));

  // The board is a temporary that ends with this statement, before the groups are asked for. The
  // only task is recent, which leaves nothing to group.
  const QueueSections allRecent(queueCreatedAt({kNow}), opensOf({}), kNow);
  EXPECT_TRUE(allRecent.groups([](const Item&) { return std::nullopt; }).empty());
}

}  // namespace
}  // namespace ovra
