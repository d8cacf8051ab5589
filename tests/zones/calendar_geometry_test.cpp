/*
 * Checks how moments become positions and back in two calendar geometries: a vertical stack of
 * days and a row of day columns. Both come from make, which yields nothing for unusable input, so
 * the stack tests assert the result before they use it. The stack cases go from date to y, from y
 * to date, and through both at once in moved. The grid cases map x to a day column, and stretched
 * uses that column to shift one end of an interval by whole days. Both geometries cut intervals
 * into CalendarDaySegment pieces, where ends at midnight need the most care.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "moments.h"
#include "zones/calendar_day_stack.h"
#include "zones/calendar_grid_geometry.h"

namespace ovra {
namespace {

using test::moment;
using Edge = CalendarGridGeometry::Edge;
// NaN compares false with any number, so a plain "not positive" test would let it through; it
// needs cases of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Midnight in UTC. It is a day start only for a calendar that reads UTC, so the Berlin test spells
// out its offsets instead.
Date day(const char* ymd) { return moment(std::string(ymd) + "T00:00:00Z"); }
// DateInterval holds a start and a duration in seconds, not an end, hence the subtraction.
DateInterval between(const char* from, const char* to) {
  return DateInterval{moment(from), moment(to) - moment(from)};
}

TEST(CalendarDayStackTest, RefusesWhatCannotBeLaidOut) {
  const Calendar cal = test::mondayCalendar();
  EXPECT_FALSE(CalendarDayStack::make({}, 10, 0, cal));
  EXPECT_FALSE(CalendarDayStack::make({day("2024-05-13")}, 0, 0, cal));
  EXPECT_FALSE(CalendarDayStack::make({day("2024-05-13")}, 10, -1, cal));
  // The bad number takes each place in turn: hour height, gap, the day itself, then the grid's
  // column width.
  for (double bad : {kNaN, kInf}) {
    EXPECT_FALSE(CalendarDayStack::make({day("2024-05-13")}, bad, 0, cal));
    EXPECT_FALSE(CalendarDayStack::make({day("2024-05-13")}, 10, bad, cal));
    EXPECT_FALSE(CalendarDayStack::make({bad}, 10, 0, cal));
    EXPECT_FALSE(CalendarGridGeometry::make({day("2024-05-13")}, bad, 10, cal));
  }
  EXPECT_FALSE(CalendarGridGeometry::make({day("2024-05-13")}, 0, 10, cal));
  EXPECT_FALSE(CalendarGridGeometry::make({}, 10, 10, cal));
  // A zero gap is allowed, while -1 above is not. The day is given as 15:00 and comes back as its
  // midnight, so callers may pass a moment within the day. Without a gap there is no band, not
  // even at y = 0.
  const auto noGap = CalendarDayStack::make({moment("2024-05-13T15:00:00Z")}, 10, 0, cal);
  ASSERT_TRUE(noGap);
  EXPECT_EQ(noGap->days().front(), day("2024-05-13"));
  EXPECT_FALSE(noGap->isBand(0));
}

TEST(CalendarDayStackTest, TwoDaysWithBands) {
  const Calendar cal = test::mondayCalendar();
  // Ten points an hour and a 20 point band above each day give a pitch of 24 * 10 + 20 = 260. The
  // second day's band therefore starts at 260 and its midnight lies at 280.
  const auto stack = CalendarDayStack::make({day("2024-05-13"), day("2024-05-14")}, 10, 20, cal);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->pitch(), 260);
  EXPECT_EQ(stack->height(), 520);
  EXPECT_EQ(stack->bandTop(1), 260);
  EXPECT_EQ(stack->top(1), 280);
  // Six hours below the second midnight: 280 + 6 * 10 = 340.
  EXPECT_EQ(stack->y(moment("2024-05-14T06:00:00Z"), false), 340);
  // The flag picks between two positions for the same midnight: true gives the top of the band,
  // false the first hour line under it.
  EXPECT_EQ(stack->y(day("2024-05-14"), true), 260);
  EXPECT_EQ(stack->y(day("2024-05-14"), false), 280);
  // Moments outside the stack are not clamped but continue the nearest day's hour scale: one hour
  // before the first midnight is 20 - 10 = 10, and 26 hours after the second is 280 + 260 = 540.
  EXPECT_EQ(stack->y(moment("2024-05-12T23:00:00Z"), false), 10);
  EXPECT_EQ(stack->y(moment("2024-05-15T02:00:00Z"), false), 540);
  EXPECT_TRUE(stack->isBand(270));
  EXPECT_FALSE(stack->isBand(300));
  // 520 is the bottom of the stack. No third day follows, so no band begins there.
  EXPECT_FALSE(stack->isBand(520));
  // The band stands for no time of its own, so a point inside it reads as the midnight below it.
  EXPECT_EQ(stack->date(270), day("2024-05-14"));
  // Above the stack the scale runs on backwards: -30 is 50 points over the first midnight at 20,
  // which makes five hours.
  EXPECT_EQ(stack->date(-30), moment("2024-05-12T19:00:00Z"));
  EXPECT_EQ(stack->date(520), day("2024-05-15"));
  EXPECT_EQ(stack->moved(moment("2024-05-13T10:00:00Z"), 30, false), moment("2024-05-13T13:00:00Z"));
  // Dragging 06:00 of the first day by one pitch lands on 06:00 of the second.
  EXPECT_EQ(stack->moved(moment("2024-05-13T06:00:00Z"), 260, false), moment("2024-05-14T06:00:00Z"));
  // Indices are clamped to the days that exist, infinities included, and NaN falls back to the
  // first day. A boundary belongs to the later day: 259.9 is still day 0, 260 is day 1.
  const struct {
    double y;
    std::int64_t index;
  } indexCases[] = {{-5, 0}, {1e6, 1}, {259.9, 0}, {260, 1}, {kNaN, 0}, {-kInf, 0}, {kInf, 1}};
  for (const auto& c : indexCases) EXPECT_EQ(stack->dayIndex(c.y), c.index) << c.y;
}

TEST(CalendarDayStackTest, PositionsInsideAShortDayStayInThatDay) {
  // 31 March 2024 has 23 hours in Berlin; the stack still draws 24.
  const Calendar berlin = test::mondayCalendar("Europe/Berlin");
  const Date march31 = moment("2024-03-31T00:00:00+01:00");
  const auto stack = CalendarDayStack::make({march31}, 10, 0, berlin);
  ASSERT_TRUE(stack);
  // 235 points are 23.5 hours, more than this day has, so the result stops at the next midnight
  // instead of running half an hour into April.
  EXPECT_EQ(stack->date(235), moment("2024-04-01T00:00:00+02:00"));
  // Points count elapsed hours, not clock hours: ten hours after midnight the clock shows 11:00,
  // because it skipped an hour in the night.
  EXPECT_EQ(stack->date(100), moment("2024-03-31T11:00:00+02:00"));
}

TEST(CalendarDayStackTest, SegmentClipsToTheStack) {
  const Calendar cal = test::mondayCalendar();
  const auto stack = CalendarDayStack::make({day("2024-05-13"), day("2024-05-14")}, 10, 20, cal);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->segment(between("2024-05-10T09:00:00Z", "2024-05-12T09:00:00Z")), std::nullopt);
  // The part before the stack is cut off. The two flags say whether the interval's real start and
  // end lie in the piece, so the clipped start gives false.
  EXPECT_EQ(stack->segment(between("2024-05-12T22:00:00Z", "2024-05-13T02:00:00Z")),
            (CalendarDaySegment{0, day("2024-05-13"), day("2024-05-13"), moment("2024-05-13T02:00:00Z"),
                                false, true}));
  // An empty interval still yields a piece. The leading index stays 0 although this is the second
  // day, since a stack has just one column.
  EXPECT_EQ(stack->segment(between("2024-05-14T09:00:00Z", "2024-05-14T09:00:00Z")),
            (CalendarDaySegment{0, day("2024-05-14"), moment("2024-05-14T09:00:00Z"),
                                moment("2024-05-14T09:00:00Z"), true, true}));
  // The stack's end is exclusive: an empty interval exactly at the closing midnight is outside.
  EXPECT_EQ(stack->segment(between("2024-05-15T00:00:00Z", "2024-05-15T00:00:00Z")), std::nullopt);
}

class CalendarGridTest : public ::testing::Test {
 protected:
  // Must stay declared before grid, whose initialiser reads it; members are initialised in
  // declaration order.
  Calendar cal = test::mondayCalendar();
  // Monday 13 to Sunday 19 May 2024, columns 100 points wide.
  CalendarGridGeometry grid = *CalendarGridGeometry::make(
      {day("2024-05-13"), day("2024-05-14"), day("2024-05-15"), day("2024-05-16"),
       day("2024-05-17"), day("2024-05-18"), day("2024-05-19")},
      100, 10, cal);
};

TEST_F(CalendarGridTest, ColumnsUnderAPosition) {
  // Left edges belong to their column, so 100 is already column 1. Positions off the grid go to
  // the nearest end column, and NaN goes to 0.
  const struct {
    double x;
    std::int64_t column;
  } cases[] = {{-3, 0}, {100, 1}, {299.9, 2}, {600, 6}, {1e9, 6}, {kNaN, 0}, {kInf, 6}};
  for (const auto& c : cases) EXPECT_EQ(grid.column(c.x), c.column) << c.x;
  EXPECT_EQ(grid.day(450), day("2024-05-17"));
}

TEST_F(CalendarGridTest, StretchingOneEdgeByWholeDays) {
  // The time of day of the dragged edge is kept and only its date changes. With x = 450 in column
  // 4, Friday 17 May, the trailing edge moves from Wednesday 11:00 to Friday 11:00. A drag that
  // would turn the interval round stops at the last day where the start is still before the end.
  const DateInterval wednesday = between("2024-05-15T10:00:00Z", "2024-05-15T11:00:00Z");
  const struct {
    DateInterval interval;
    Edge edge;
    double x;
    DateInterval result;
  } cases[] = {
      // Every earlier end would fall at or before the start: the end stays.
      {wednesday, Edge::trailing, 50, wednesday},
      {wednesday, Edge::trailing, 450, between("2024-05-15T10:00:00Z", "2024-05-17T11:00:00Z")},
      {wednesday, Edge::leading, 50, between("2024-05-13T10:00:00Z", "2024-05-15T11:00:00Z")},
      {wednesday, Edge::leading, 450, wednesday},
      // An end at midnight belongs to the day before.
      {between("2024-05-15T22:00:00Z", "2024-05-16T00:00:00Z"), Edge::trailing, 350,
       between("2024-05-15T22:00:00Z", "2024-05-17T00:00:00Z")},
      {between("2024-05-13T10:00:00Z", "2024-05-16T09:00:00Z"), Edge::leading, 650,
       between("2024-05-15T10:00:00Z", "2024-05-16T09:00:00Z")},
      // A start decades before the grid moves only as far as its end allows.
      {between("2000-01-01T10:00:00Z", "2024-05-15T09:00:00Z"), Edge::leading, 650,
       between("2024-05-14T10:00:00Z", "2024-05-15T09:00:00Z")},
      {between("2024-05-13T10:00:00Z", "2050-01-01T09:00:00Z"), Edge::trailing, 0,
       between("2024-05-13T10:00:00Z", "2024-05-14T09:00:00Z")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grid.stretched(c.interval, c.edge, c.x), c.result) << c.interval.start << " " << c.x;
  }
}

TEST_F(CalendarGridTest, SegmentsPerDayColumn) {
  // One piece per day touched, cut at midnights. The middle day has both flags false because the
  // interval neither starts nor ends there.
  const std::vector<CalendarDaySegment> three =
      grid.segments(between("2024-05-14T18:00:00Z", "2024-05-16T06:00:00Z"));
  EXPECT_EQ(three, (std::vector<CalendarDaySegment>{
                       {1, day("2024-05-14"), moment("2024-05-14T18:00:00Z"), day("2024-05-15"), true, false},
                       {2, day("2024-05-15"), day("2024-05-15"), day("2024-05-16"), false, false},
                       {3, day("2024-05-16"), day("2024-05-16"), moment("2024-05-16T06:00:00Z"), false, true},
                   }));
  // An empty interval at midnight belongs to the day that begins, and gives one piece rather than
  // none.
  EXPECT_EQ(grid.segments(between("2024-05-16T00:00:00Z", "2024-05-16T00:00:00Z")),
            (std::vector<CalendarDaySegment>{
                {3, day("2024-05-16"), day("2024-05-16"), day("2024-05-16"), true, true}}));
  EXPECT_TRUE(grid.segments(between("2024-05-01T00:00:00Z", "2024-05-02T00:00:00Z")).empty());
  // Crossing midnight counts, not length: two hours can span days, while fifteen hours ending
  // exactly at midnight do not.
  EXPECT_TRUE(CalendarGridGeometry::spansDays(between("2024-05-14T23:00:00Z", "2024-05-15T01:00:00Z"), cal));
  EXPECT_FALSE(CalendarGridGeometry::spansDays(between("2024-05-14T09:00:00Z", "2024-05-15T00:00:00Z"), cal));
}

}  // namespace
}  // namespace ovra
