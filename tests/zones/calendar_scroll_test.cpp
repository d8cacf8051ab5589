/*
 * Checks the date arithmetic behind a scrolling calendar: which days to load around a date, where
 * a screen may start, when to load again, and how pages and offsets turn into days. Dates are
 * seconds, so expected days are whole multiples of 86400 in UTC, and Berlin stands in where a
 * clock change matters. Bounds feed window and clamp, and a window's result feeds needsRecentre,
 * so the tests chain the calls in that order. The expected numbers rest on screens of 1 day, 7
 * days and 6 weeks for the three modes.
 */
#include "zones/calendar_scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "moments.h"

namespace ovra {
namespace {

using test::moment;
using Mode = CalendarScroll::Mode;

class CalendarScrollTest : public ::testing::Test {
 protected:
  Calendar cal = test::mondayCalendar();
  Date day(const char* ymd) { return moment(std::string(ymd) + "T00:00:00Z"); }
  // DateInterval takes a start and a length in seconds, so the second text becomes a difference.
  // That text names the first day after the interval.
  DateInterval span(const char* from, const char* to) {
    return DateInterval{day(from), day(to) - day(from)};
  }
};

// Case and surrounding blanks count, and an unknown text gives nullopt instead of a default mode.
TEST_F(CalendarScrollTest, ModesReadOnlyTheirExactTexts) {
  EXPECT_EQ(CalendarScroll::mode("week"), Mode::week);
  EXPECT_EQ(CalendarScroll::mode("Month"), std::nullopt);
  EXPECT_EQ(CalendarScroll::mode(" day"), std::nullopt);
  EXPECT_EQ(CalendarScroll::mode(""), std::nullopt);
  EXPECT_EQ(CalendarScroll::rawValue(Mode::month), "month");
}

TEST_F(CalendarScrollTest, BoundsReachACenturyEachWay) {
  // The 10:00 moment is cut to its midnight before the century is added; 36525 days are 100 years
  // of 365.25 days.
  const DateInterval b = CalendarScroll::bounds(moment("2024-05-15T10:00:00Z"), cal);
  EXPECT_EQ(b.start, day("2024-05-15") - 36525.0 * 86400);
  EXPECT_EQ(b.end(), day("2024-05-15") + 36525.0 * 86400);
}

TEST_F(CalendarScrollTest, WindowFarInsideTheBounds) {
  const DateInterval bounds = CalendarScroll::bounds(day("2024-05-15"), cal);
  const Date wednesday = moment("2024-05-15T10:00:00Z");
  // A window is one screen with equal margins on both sides. Day: 3 + 1 + 3 days from the 12th.
  // Week: 14 + 7 + 14 = 35 days. Month: 18 + 6 + 18 = 42 weeks, and 13 May minus 126 days is 8
  // January.
  const struct {
    Mode mode;
    const char* first;
    std::size_t count;
  } cases[] = {
      {Mode::day, "2024-05-12", 7},
      // Week mode does not move the clamped day to its week start.
      {Mode::week, "2024-05-01", 35},
      // Month mode: 18 weeks before the week start of the 13th, 42 weeks long.
      {Mode::month, "2024-01-08", 294},
  };
  for (const auto& c : cases) {
    const std::vector<Date> w = CalendarScroll::window(wednesday, c.mode, bounds, cal);
    // The size must be asserted first, because front() on an empty vector is undefined.
    ASSERT_EQ(w.size(), c.count) << CalendarScroll::rawValue(c.mode);
    EXPECT_EQ(w.front(), day(c.first));
    for (std::size_t i = 1; i < w.size(); ++i) ASSERT_EQ(w[i] - w[i - 1], 86400.0);
  }
}

TEST_F(CalendarScrollTest, WindowNearTheStartBound) {
  // 2024-05-01 is a Wednesday: the month grid starts on Monday the 6th.
  const DateInterval bounds = span("2024-05-01", "2025-05-01");
  // 1 March lies before the bounds, so it is clamped to the first allowed start and the leading
  // margin falls away. That leaves 1 + 3 days, 7 + 14 days, and 6 + 18 weeks = 168 days.
  const struct {
    Mode mode;
    const char* first;
    std::size_t count;
  } cases[] = {
      {Mode::day, "2024-05-01", 4},
      {Mode::week, "2024-05-01", 21},
      {Mode::month, "2024-05-06", 168},
  };
  for (const auto& c : cases) {
    const std::vector<Date> w = CalendarScroll::window(day("2024-03-01"), c.mode, bounds, cal);
    ASSERT_EQ(w.size(), c.count) << CalendarScroll::rawValue(c.mode);
    EXPECT_EQ(w.front(), day(c.first));
  }
  // Near the end bound the window stops there but keeps one screen.
  const std::vector<Date> tail =
      CalendarScroll::window(day("2025-06-01"), Mode::week, bounds, cal);
  // The bounds end at midnight on 1 May, so the last full week starts on 24 April. Two weeks of
  // margin before it lead to 10 April, and no margin fits after it.
  EXPECT_EQ(tail.front(), day("2025-04-10"));
  EXPECT_EQ(tail.back(), day("2025-04-30"));
}

TEST_F(CalendarScrollTest, UnplaceableDatesStayInsideTheBounds) {
  const DateInterval bounds = span("2024-05-01", "2025-05-01");
  // NaN compares false with every number, so plain minimum and maximum steps could let it through;
  // the other two lie beyond any integer day count.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
    for (Mode mode : CalendarScroll::allModes) {
      const std::vector<Date> w = CalendarScroll::window(bad, mode, bounds, cal);
      ASSERT_FALSE(w.empty());
      EXPECT_GE(w.front(), bounds.start) << bad;
      EXPECT_LE(w.back(), bounds.end()) << bad;
      // 294 days is the full month window, the largest of the three modes.
      EXPECT_LE(w.size(), 294u);
    }
  }
}

TEST_F(CalendarScrollTest, ClampKeepsTheFirstDayInsideTheBounds) {
  // Three days cannot hold a week, so no start keeps the whole screen inside, and the lower bound
  // wins.
  const DateInterval shortBounds = span("2024-05-01", "2024-05-04");
  EXPECT_EQ(CalendarScroll::clamp(day("2024-06-01"), Mode::week, shortBounds, cal), day("2024-05-01"));
  const DateInterval year = span("2024-05-01", "2025-05-01");
  // A week from 30 April would run past the end; 24 April is the last start whose seven days still
  // fit.
  EXPECT_EQ(CalendarScroll::clamp(moment("2025-04-30T12:00:00Z"), Mode::week, year, cal),
            day("2025-04-24"));
  // Month mode also aligns to a week start: Thursday the 12th goes back to Monday the 9th.
  EXPECT_EQ(CalendarScroll::clamp(moment("2024-09-12T12:00:00Z"), Mode::month, year, cal),
            day("2024-09-09"));
}

TEST_F(CalendarScrollTest, RecentringAsTheVisibleDaysNearAnEnd) {
  const DateInterval bounds = span("2024-05-01", "2025-05-01");
  EXPECT_TRUE(CalendarScroll::needsRecentre(day("2024-05-01"), {}, Mode::day, bounds, cal));
  // The window starts at the lower limit: only its trailing side decides.
  const std::vector<Date> atStart = CalendarScroll::window(day("2024-03-01"), Mode::day, bounds, cal);
  // The window holds 1 to 4 May. The 1st is its first day, but the bounds offer nothing earlier to
  // load; the 4th is its last day, and later days do exist.
  EXPECT_FALSE(CalendarScroll::needsRecentre(day("2024-05-01"), atStart, Mode::day, bounds, cal));
  EXPECT_TRUE(CalendarScroll::needsRecentre(day("2024-05-04"), atStart, Mode::day, bounds, cal));
  // With bounds that stop after 4 May, the same window already reaches both limits, so a new one
  // could add nothing.
  EXPECT_FALSE(CalendarScroll::needsRecentre(day("2024-05-04"), atStart, Mode::day,
                                             span("2024-05-01", "2024-05-05"), cal));
  const std::vector<Date> middle = CalendarScroll::window(day("2024-09-15"), Mode::week, bounds, cal);
  // This window runs from 1 September to 5 October. A week shown from the 15th has 14 loaded days
  // on either side, while one shown from the window's front has none before it.
  EXPECT_FALSE(CalendarScroll::needsRecentre(day("2024-09-15"), middle, Mode::week, bounds, cal));
  EXPECT_TRUE(CalendarScroll::needsRecentre(middle.front(), middle, Mode::week, bounds, cal));
}

TEST_F(CalendarScrollTest, PagingByScreens) {
  // The June 2024 grid starts on Monday 27 May (June 1 is a Saturday).
  const Date juneGrid = CalendarScroll::initial(moment("2024-06-10T08:00:00Z"), Mode::month, cal);
  EXPECT_EQ(juneGrid, day("2024-05-27"));
  // The grid's first day is still in May, so the month in focus cannot be taken from that day
  // alone.
  EXPECT_EQ(CalendarScroll::focusMonth(juneGrid, cal), day("2024-06-01"));
  // Month steps go from grid to grid and not by a fixed length: 28 days back to the May grid, but
  // 35 days on to the July grid.
  EXPECT_EQ(CalendarScroll::step(juneGrid, -1, Mode::month, cal), day("2024-04-29"));
  EXPECT_EQ(CalendarScroll::step(juneGrid, 1, Mode::month, cal), day("2024-07-01"));
  // Day and week steps are calendar days and keep the time of day, across a clock change.
  const Calendar berlin = test::mondayCalendar("Europe/Berlin");
  // Berlin's clocks go forward on 31 March 2024, so this week lasts 167 hours. Adding 7 * 86400
  // seconds would land on 11:30 instead of 10:30.
  EXPECT_EQ(CalendarScroll::step(moment("2024-03-28T10:30:00+01:00"), 1, Mode::week, berlin),
            moment("2024-04-04T10:30:00+02:00"));
  EXPECT_EQ(CalendarScroll::step(moment("2024-03-31T10:30:00+02:00"), -1, Mode::day, berlin),
            moment("2024-03-30T10:30:00+01:00"));
  // A page count whose week count leaves the integer range does not overflow.
  const Date far = CalendarScroll::step(day("2024-05-15"), std::numeric_limits<std::int64_t>::max(),
                                        Mode::week, cal);
  EXPECT_GT(far, day("2024-05-15"));
}

TEST_F(CalendarScrollTest, CentreAndFirstDay) {
  // center and first undo each other: the middle is 3 days into a week and 21 days into a month
  // grid.
  EXPECT_EQ(CalendarScroll::center(day("2024-05-13"), Mode::week, cal), day("2024-05-16"));
  EXPECT_EQ(CalendarScroll::first(day("2024-05-16"), Mode::week, cal), day("2024-05-13"));
  EXPECT_EQ(CalendarScroll::center(day("2024-04-29"), Mode::month, cal), day("2024-05-20"));
  EXPECT_EQ(CalendarScroll::first(moment("2024-05-22T09:00:00Z"), Mode::month, cal), day("2024-04-29"));
  // The screen is half-open: late on its seventh day still counts as shown, the next midnight does
  // not.
  EXPECT_TRUE(CalendarScroll::shows(moment("2024-05-19T23:00:00Z"), day("2024-05-13"), Mode::week, cal));
  EXPECT_FALSE(CalendarScroll::shows(day("2024-05-20"), day("2024-05-13"), Mode::week, cal));
  EXPECT_FALSE(CalendarScroll::shows(day("2024-05-12"), day("2024-05-13"), Mode::week, cal));
}

TEST_F(CalendarScrollTest, AnchorDayPrefersSelectedThenToday) {
  const Date first = day("2024-05-13");
  const Date selected = day("2024-05-12");
  // The selected 12th is just off this week, so today is taken; once today is off screen too, the
  // screen's first day remains.
  EXPECT_EQ(CalendarScroll::anchorDay(first, selected, moment("2024-05-15T10:00:00Z"), Mode::week, cal),
            day("2024-05-15"));
  EXPECT_EQ(CalendarScroll::anchorDay(first, selected, day("2024-05-25"), Mode::week, cal), first);
  EXPECT_EQ(CalendarScroll::anchorDay(first, day("2024-05-14"), day("2024-05-15"), Mode::day, cal), first);
  // May grid from 29 April: the 30th of April is on screen but not in May.
  const Date mayGrid = day("2024-04-29");
  EXPECT_EQ(CalendarScroll::anchorDay(mayGrid, day("2024-04-30"), day("2024-05-20"), Mode::month, cal),
            day("2024-05-20"));
  // With neither day in May, the fallback is the 1st of the month in focus and not the grid's
  // first day, 29 April.
  EXPECT_EQ(CalendarScroll::anchorDay(mayGrid, day("2024-04-30"), day("2024-06-20"), Mode::month, cal),
            day("2024-05-01"));
}

TEST_F(CalendarScrollTest, OffsetsAndIndices) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Offsets round down, so -0.5 gives -1 and not 0. A unit that is zero, negative or NaN gives 0,
  // as does a NaN offset, and results too large for the integer stop at its limits.
  const struct {
    double offset, unit;
    std::int64_t index;
  } indexCases[] = {
      {-0.5, 100, -1}, {250, 100, 2}, {123, 0, 0}, {123, -5, 0}, {std::nan(""), 100, 0},
      {5, std::nan(""), 0}, {1e300, 1, std::numeric_limits<std::int64_t>::max()},
      {-inf, 1, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : indexCases) {
    EXPECT_EQ(CalendarScroll::index(c.offset, c.unit), c.index) << c.offset << " / " << c.unit;
  }
  // Halves round away from zero on both sides; an unusable unit leaves the offset as it is.
  EXPECT_EQ(CalendarScroll::snapped(250, 100), 300);
  EXPECT_EQ(CalendarScroll::snapped(-250, 100), -300);
  EXPECT_EQ(CalendarScroll::snapped(7, -1), 7);
  EXPECT_EQ(CalendarScroll::index(day("2024-05-15"), {}, cal), 0);
  const std::vector<Date> days = {day("2024-05-13"), day("2024-05-14")};
  // The index is the day distance from the first entry and not a lookup, so it may be negative or,
  // as with 7 here, lie past the two entries.
  EXPECT_EQ(CalendarScroll::index(day("2024-05-10"), days, cal), -3);
  EXPECT_EQ(CalendarScroll::index(moment("2024-05-20T18:00:00Z"), days, cal), 7);
}

}  // namespace
}  // namespace ovra
