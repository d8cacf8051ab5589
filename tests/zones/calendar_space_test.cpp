/*
 * Checks two helpers of the scrolling calendar: a long run of numbered units, which are days or,
 * in month mode, weeks, and a small cache keyed by date. A space is built around an anchor inside
 * the bounds, then asked which units to lay out and when it must be rebuilt; rebased carries a
 * scroll offset from the old space to the new one. The cache tests depend on call order, since
 * reads and writes both affect which entry is dropped next.
 */
#include "zones/calendar_space.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "moments.h"
#include "zones/day_cache.h"

namespace ovra {
namespace {

using test::moment;
using Mode = CalendarScroll::Mode;

class CalendarSpaceTest : public ::testing::Test {
 protected:
  Calendar cal = test::mondayCalendar();
  Date day(const char* ymd) { return moment(std::string(ymd) + "T00:00:00Z"); }
  DateInterval span(const char* from, const char* to) {
    return DateInterval{day(from), day(to) - day(from)};
  }
};

// A count below 1 is raised to 1, so a space is not empty; the origin is kept as given, even when
// it is no midnight.
TEST_F(CalendarSpaceTest, CountIsAtLeastOne) {
  EXPECT_EQ(CalendarSpace(Mode::day, day("2024-05-15"), 0).count(), 1);
  EXPECT_EQ(CalendarSpace(Mode::week, day("2024-05-15"), -5).count(), 1);
  EXPECT_EQ(CalendarSpace(Mode::week, 12.5, 3).origin(), 12.5);
}

TEST_F(CalendarSpaceTest, AroundAnAnchorFarFromTheBounds) {
  const DateInterval bounds = CalendarScroll::bounds(day("2024-05-15"), cal);
  const Date anchor = moment("2024-05-15T10:00:00Z");
  // The anchor's unit sits in the middle: 180 + 1 + 180 days, 400 + 1 + 400 days, and 260 + 1 +
  // 260 weeks. Month mode counts from the anchor's week start, 13 May 2024, and 1820 days before
  // that is 20 May 2019.
  const struct {
    Mode mode;
    const char* origin;
    std::int64_t count;
  } cases[] = {
      {Mode::day, "2023-11-17", 361},
      {Mode::week, "2023-04-11", 801},
      {Mode::month, "2019-05-20", 521},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarSpace::around(anchor, c.mode, bounds, cal),
              CalendarSpace(c.mode, day(c.origin), c.count))
        << CalendarScroll::rawValue(c.mode);
  }
}

TEST_F(CalendarSpaceTest, AroundAnAnchorJustAfterTheBoundsStart) {
  const DateInterval bounds = span("2024-05-01", "2025-05-01");
  // Only two days precede the anchor here, so the origin stops at the bounds' start, yet the count
  // stays 361 because the 365 days of the bounds can hold it.
  EXPECT_EQ(CalendarSpace::around(day("2024-05-03"), Mode::day, bounds, cal),
            CalendarSpace(Mode::day, day("2024-05-01"), 361));
  // Month spaces start on the first week start in the bounds; 360 days hold 51 weeks.
  EXPECT_EQ(CalendarSpace::around(day("2024-05-08"), Mode::month, bounds, cal),
            CalendarSpace(Mode::month, day("2024-05-06"), 51));
}

TEST_F(CalendarSpaceTest, MonthUnitsAreWeeksRoundedDown) {
  const CalendarSpace space(Mode::month, day("2024-05-06"), 10);
  // One day before the origin must give -1. Division that cuts towards zero would put it in week 0
  // together with the days after the origin.
  EXPECT_EQ(space.index(day("2024-05-05"), cal), -1);
  EXPECT_EQ(space.index(moment("2024-05-12T23:00:00Z"), cal), 0);
  EXPECT_EQ(space.index(day("2024-05-13"), cal), 1);
  EXPECT_EQ(space.day(-1, cal), day("2024-04-29"));
  EXPECT_EQ(space.day(2, cal), day("2024-05-20"));
}

TEST_F(CalendarSpaceTest, MaterializedRanges) {
  const CalendarSpace ten(Mode::day, day("2024-05-01"), 10);
  const CalendarSpace three(Mode::day, day("2024-05-01"), 3);
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // Ranges are half-open, and one extra unit is laid out on each side, cut to the space. A visible
  // range past the end gives an empty range, {4, 4}, instead of a reversed one. The last row would
  // overflow if the extra unit were added before limiting.
  const struct {
    const CalendarSpace& space;
    UnitRange visible, laidOut;
  } cases[] = {
      {ten, {0, 2}, {0, 3}},
      {ten, {4, 6}, {3, 7}},
      {ten, {9, 10}, {8, 10}},
      {three, {5, 6}, {4, 4}},
      {ten, {-big - 1, big}, {0, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.space.materialized(c.visible), c.laidOut) << c.visible.lowerBound;
  }
  EXPECT_FALSE(ten.needsMaterialize({4, 6}, {3, 7}));
  // The visible range now touches the laid-out end at 7 although units 7 to 9 still exist, so more
  // must be laid out.
  EXPECT_TRUE(ten.needsMaterialize({5, 7}, {3, 7}));
}

TEST_F(CalendarSpaceTest, ReanchorNearAnEndThatCanStillGrow) {
  const DateInterval bounds = CalendarScroll::bounds(day("2024-05-15"), cal);
  const CalendarSpace week = CalendarSpace::around(day("2024-05-15"), Mode::week, bounds, cal);
  EXPECT_FALSE(week.needsReanchor(day("2024-05-15"), bounds, cal));
  // Fewer than 100 units before the visible week ask for a rebuild, and exactly 100 do not. At the
  // other end, a week from unit 694 leaves 100 units after it and one from 695 leaves 99.
  EXPECT_TRUE(week.needsReanchor(week.day(99, cal), bounds, cal));
  EXPECT_FALSE(week.needsReanchor(week.day(100, cal), bounds, cal));
  EXPECT_TRUE(week.needsReanchor(week.day(801 - 100 - 7 + 1, cal), bounds, cal));
  // A month space built at the bounds' start begins on the first week start
  // after it and cannot grow backwards: it is not rebuilt.
  const DateInterval fromWednesday = span("2024-05-01", "2030-01-01");
  const CalendarSpace month = CalendarSpace::around(day("2024-05-08"), Mode::month, fromWednesday, cal);
  ASSERT_EQ(month.origin(), day("2024-05-06"));
  EXPECT_FALSE(month.needsReanchor(month.origin(), fromWednesday, cal));
  // Its trailing end reaches past the bounds' end: no rebuild there either.
  const CalendarSpace tail = CalendarSpace::around(day("2029-12-20"), Mode::day, fromWednesday, cal);
  EXPECT_FALSE(tail.needsReanchor(day("2029-12-30"), fromWednesday, cal));
}

TEST_F(CalendarSpaceTest, RebasedOffsetKeepsThePosition) {
  const CalendarSpace old(Mode::day, day("2024-05-11"), 20);
  const CalendarSpace fresh(Mode::day, day("2024-05-01"), 20);
  // The new origin is 10 days earlier, so the same place lies 10 units of 40 further on: 650.
  EXPECT_EQ(old.rebased(250, 40, fresh, cal), 250 + 10 * 40);
  const CalendarSpace weeks(Mode::month, day("2024-05-13"), 20);
  // Month units are weeks, so 14 days between the origins shift the offset by 2 units, not 14.
  EXPECT_EQ(weeks.rebased(0, 100, CalendarSpace(Mode::month, day("2024-04-29"), 20), cal), 200);
}

TEST(DayCacheTest, CapacityAndLeastRecentlyUsedEviction) {
  EXPECT_EQ(DayCache<int>(0).capacity(), 1);
  DayCache<int> cache(2);
  cache.store(1, 10);
  cache.store(2, 20);
  // This read matters: it makes key 1 the most recently used, so storing key 3 drops key 2.
  EXPECT_EQ(cache.value(1), 10);
  cache.store(3, 30);
  EXPECT_EQ(cache.values(), (DayCache<int>::Values{{1, 10}, {3, 30}}));
  // The answer keeps the order and the duplicates of the question.
  EXPECT_EQ(cache.missing({2, 3, 2, 1}), (std::vector<Date>{2, 2}));
  EXPECT_EQ(cache.value(2), std::nullopt);
  DayCache<int> one(1);
  one.store(1, 10);
  one.store(1, 11);
  // Storing key 1 again replaced its value; -0.0 is a new key that pushes it out and counts as
  // equal to 0.0.
  one.store(-0.0, 5);
  EXPECT_EQ(one.values(), (DayCache<int>::Values{{0.0, 5}}));
}

TEST(DayCacheTest, ValidateEmptiesOnlyOnANewRevision) {
  DayCache<std::string> cache(4);
  cache.validate("r1");
  cache.store(1, "a");
  // The same revision leaves the entries alone; a different one empties the cache.
  cache.validate("r1");
  EXPECT_EQ(cache.count(), 1);
  cache.validate("r2");
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.revision(), "r2");
  cache.store(std::numeric_limits<double>::quiet_NaN(), "nan");
  // NaN is unequal even to itself, so the cache must treat NaN keys, whatever their sign, as one
  // key for this lookup to succeed.
  EXPECT_EQ(cache.value(-std::numeric_limits<double>::quiet_NaN()), "nan");
}

}  // namespace
}  // namespace ovra
