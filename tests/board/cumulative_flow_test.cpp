#include "board/cumulative_flow.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "board/flow_journal.h"
#include "board/snapshot.h"

namespace ovra {
namespace {

using testing::FlowJournal;
using testing::kDay;
using testing::kHour;
using Point = CumulativeFlow::Point;

constexpr double kToday = 1767571200;  // 2026-01-05 00:00 UTC
constexpr double kNow = kToday + 12 * kHour;
const Calendar kCalendar = testing::utcCalendar();

// The counts of one day in stage order.
std::vector<std::int64_t> day(const std::vector<Point>& points, std::size_t index) {
  std::vector<std::int64_t> out;
  for (std::size_t i = index * 4; i < index * 4 + 4; ++i) out.push_back(points.at(i).count);
  return out;
}

TEST(CumulativeFlowTest, EndOfDayCountsPerStage) {
  FlowJournal j;
  const UUID a = j.add(kToday - 3 * kDay + kHour);
  const UUID b = j.add(kToday - 3 * kDay + 2 * kHour);
  j.move(kToday - 3 * kDay + 3 * kHour, a, Stage::active);
  j.remove(kToday - 2 * kDay + kHour, b);  // counts on the first day only
  j.move(kToday - 2 * kDay + 2 * kHour, a, Stage::waiting);
  j.move(kToday - kDay + kHour, a, Stage::done);
  j.add(kToday + kHour);
  const auto points = CumulativeFlow::points(j.events, kNow, 30, kCalendar);
  ASSERT_EQ(points.size(), 16u);  // the window starts on the first event's day
  EXPECT_EQ(points[0], (Point{kToday - 3 * kDay, Stage::queue, 1}));
  EXPECT_EQ(points[1], (Point{kToday - 3 * kDay, Stage::active, 1}));
  EXPECT_EQ(points[15], (Point{kToday, Stage::done, 1}));
  EXPECT_EQ(day(points, 0), (std::vector<std::int64_t>{1, 1, 0, 0}));
  EXPECT_EQ(day(points, 1), (std::vector<std::int64_t>{0, 0, 1, 0}));
  EXPECT_EQ(day(points, 2), (std::vector<std::int64_t>{0, 0, 0, 1}));
  EXPECT_EQ(day(points, 3), (std::vector<std::int64_t>{1, 0, 0, 1}));

  EXPECT_TRUE(CumulativeFlow::points(j.events, kNow, 0, kCalendar).empty());
  EXPECT_TRUE(CumulativeFlow::points(j.events, kNow, INT64_MIN, kCalendar).empty());
  EXPECT_TRUE(CumulativeFlow::points({}, kNow, 30, kCalendar).empty());

  // A short window applies the earlier events on its first day.
  const auto lastTwo = CumulativeFlow::points(j.events, kNow, 2, kCalendar);
  ASSERT_EQ(lastTwo.size(), 8u);
  EXPECT_EQ(day(lastTwo, 0), (std::vector<std::int64_t>{0, 0, 0, 1}));

  std::unordered_set<Point, CumulativeFlow::PointHash> distinct(points.begin(), points.end());
  EXPECT_EQ(distinct.size(), 16u);
}

TEST(CumulativeFlowTest, EventsOutOfOrderAreAppliedLate) {
  FlowJournal j;
  const UUID a = j.add(kToday - 3 * kDay);
  j.note(kToday - kDay);
  j.move(kToday - 3 * kDay + kHour, a, Stage::active);  // dated on day 1, listed after day 3
  const auto points = CumulativeFlow::points(j.events, kNow, 30, kCalendar);
  ASSERT_EQ(points.size(), 16u);
  EXPECT_EQ(day(points, 0), (std::vector<std::int64_t>{1, 0, 0, 0}));
  EXPECT_EQ(day(points, 1), (std::vector<std::int64_t>{1, 0, 0, 0}));
  EXPECT_EQ(day(points, 2), (std::vector<std::int64_t>{0, 1, 0, 0}));
}

TEST(CumulativeFlowTest, DaysFollowTheCalendarAcrossADaylightSavingChange) {
  // 2026-03-29 in Berlin has 23 hours; days start at 23:00 UTC, then 22:00.
  FlowJournal j;
  j.add(1774652400);  // 2026-03-28 00:00 CET
  j.add(1774822000);  // 2026-03-30 00:06:40 CEST, 22:06:40 UTC on the 29th
  const auto points = CumulativeFlow::points(j.events, 1774864800, 10, testing::berlinCalendar());
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(points[8].day, 1774821600);  // 2026-03-30 00:00 CEST
  EXPECT_EQ(day(points, 1), (std::vector<std::int64_t>{1, 0, 0, 0}));
  EXPECT_EQ(day(points, 2), (std::vector<std::int64_t>{2, 0, 0, 0}));
}

TEST(SnapshotTest, TheBoardAsOfAMoment) {
  FlowJournal j;
  const UUID a = j.active(kToday - 10 * kDay, kToday - 8 * kDay);
  j.done(kToday - 10 * kDay, kToday - 9 * kDay, kToday - 2 * kDay);
  j.move(kToday, a, Stage::done);
  j.add(kToday + kDay);

  const Snapshot before(j.events, kToday - 11 * kDay);
  EXPECT_TRUE(before.events.empty());
  EXPECT_TRUE(before.board.items().empty());
  EXPECT_TRUE(before.metrics(kCalendar).finished().empty());

  // An event exactly at the moment is included; later ones are dropped.
  const Snapshot at(j.events, kToday);
  EXPECT_EQ(at.events.size(), 6u);
  EXPECT_EQ(at.board.items().at(a).stage, Stage::done);
  EXPECT_EQ(at.board.items().size(), 2u);
  EXPECT_EQ(at.metrics(kCalendar).finished().size(), 2u);
  EXPECT_EQ(at.metrics(kCalendar).now(), kToday);

  // The review uses the standard rhythm: a task active for 7 days is stuck.
  const Snapshot earlier(j.events, kToday - kDay);
  const WeeklyReview review = earlier.review(kCalendar);
  ASSERT_EQ(review.stuck.size(), 1u);
  EXPECT_EQ(review.stuck[0].id, a);
  EXPECT_EQ(review.now, kToday - kDay);
}

}  // namespace
}  // namespace ovra
