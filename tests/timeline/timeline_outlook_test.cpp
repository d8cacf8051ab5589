/*
 * Checks how remaining work, due date, forecast and plan end of a summary become a finish, a due
 * day and a number of days late, and how marks outside the visible interval get a side and a rank.
 * An outlook takes the summary, the current moment and a calendar, which turns moments into local
 * days. The finish is done when nothing remains, a forecast when both percentiles are set, a plan
 * when just the plan end can serve, and unknown otherwise.
 */
#include "timeline/timeline_outlook.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

// Days in Berlin, written as the UTC moment of their local midnight (March
// before the change: UTC+1).
Date berlinDay(int day) { return utc("2025-03-01T00:00:00Z") + (day - 1) * 86400.0 - 3600; }

TimelineSummary summary(std::int64_t remaining, std::optional<Date> due,
                        std::optional<Date> p50 = std::nullopt,
                        std::optional<Date> p85 = std::nullopt,
                        std::optional<Date> planEnd = std::nullopt) {
  TimelineSummary out;
  out.remaining = remaining;
  out.due = due;
  out.p50 = p50;
  out.p85 = p85;
  out.planEnd = planEnd;
  // The same chance goes into each summary, so the tests can see that the outlook hands it on
  // whatever the finish is.
  out.chance = 0.4;
  return out;
}

TEST(TimelineOutlookTest, FinishDueDayAndLateness) {
  Calendar berlin = in("Europe/Berlin");
  Date now = berlinDay(11) + 10 * 3600.0;  // 11 March, 10:00
  using O = TimelineOutlook;
  struct Case {
    const char* name;
    TimelineSummary summary;
    O::Finish finish;
    std::optional<Date> dueDay;
    std::optional<std::int64_t> daysLate;
    bool onTrack;
  };
  // A due date or plan end is an exclusive end: at midnight of the 13th it means the 12th.
  // Forecast moments are not, so a p50 at midnight of the 10th stays on the 10th. Lateness counts
  // from the due day to the p85 day (14 - 12 = 2), to the plan's day (15 - 12 = 3), or to today
  // when the finish is unknown (11 - 10 = 1).
  const Case cases[] = {
      {"done", summary(0, berlinDay(12), berlinDay(20), berlinDay(25)), O::Done{}, berlinDay(11),
       std::nullopt, true},
      {"due at midnight is the day before", summary(0, berlinDay(10)), O::Done{}, berlinDay(9),
       std::nullopt, true},
      {"due a second later is that day", summary(0, berlinDay(10) + 1), O::Done{}, berlinDay(10),
       std::nullopt, true},
      {"late by the pessimistic end",
       summary(2, berlinDay(13), berlinDay(10) + 5000, berlinDay(14) + 5000),
       O::Forecast{berlinDay(10), berlinDay(14)}, berlinDay(12), 2, false},
      {"one day late", summary(2, berlinDay(13), berlinDay(10), berlinDay(13) + 60),
       O::Forecast{berlinDay(10), berlinDay(13)}, berlinDay(12), 1, false},
      {"finishing on the due day", summary(2, berlinDay(13), berlinDay(10), berlinDay(12) + 60),
       O::Forecast{berlinDay(10), berlinDay(12)}, berlinDay(12), std::nullopt, true},
      {"p50 alone is no forecast",
       summary(2, berlinDay(13), berlinDay(10), std::nullopt, berlinDay(16)),
       O::Plan{berlinDay(15)}, berlinDay(12), 3, false},
      {"unknown, due yesterday", summary(1, berlinDay(11)), O::Unknown{}, berlinDay(10), 1, false},
      {"unknown, due tomorrow", summary(1, berlinDay(13)), O::Unknown{}, berlinDay(12),
       std::nullopt, false},
      {"no due date", summary(1, std::nullopt, std::nullopt, std::nullopt, berlinDay(30)),
       O::Plan{berlinDay(29)}, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    TimelineOutlook outlook(c.summary, now, berlin);
    EXPECT_EQ(outlook.finish(), c.finish) << c.name;
    EXPECT_EQ(outlook.dueDay(), c.dueDay) << c.name;
    EXPECT_EQ(outlook.daysLate(), c.daysLate) << c.name;
    // At risk means exactly that there are days late. On track is not its opposite: an unknown
    // finish due tomorrow is neither.
    EXPECT_EQ(outlook.isAtRisk(), c.daysLate.has_value()) << c.name;
    EXPECT_EQ(outlook.isOnTrack(), c.onTrack) << c.name;
    EXPECT_EQ(outlook.chance(), 0.4) << c.name;
  }
}

TEST(TimelineOutlookTest, LatestDayAndLatenessAcrossTheClockChange) {
  Calendar berlin = in("Europe/Berlin");
  // Due on 29 March, the plan ends on 2 April (after the 23-hour 30 March):
  // four calendar days late, though fewer than 4 × 86400 seconds.
  TimelineSummary s = summary(1, utc("2025-03-29T12:00:00Z"), std::nullopt, std::nullopt,
                              utc("2025-04-02T08:00:00Z"));
  TimelineOutlook outlook(s, 0, berlin);
  // Midnight of 2 April in Berlin, by then UTC+2. From midnight of 29 March that is 95 hours, so
  // whole 24-hour steps would give 3 days instead of 4.
  EXPECT_EQ(outlook.latestDay(), utc("2025-04-01T22:00:00Z"));
  EXPECT_EQ(outlook.daysLate(), 4);
  EXPECT_EQ(TimelineOutlook(summary(0, std::nullopt), 0, berlin).latestDay(), std::nullopt);
}

TEST(TimelineEdgeTest, PlacesMarksOutsideOnTheirEdgeFarthestFirst) {
  const double day = 86400;
  // Start and length, so days 100 to 110 are visible; marks exactly on either end count as inside
  // and get no side.
  DateInterval visible{100 * day, 10 * day};
  std::vector<TimelineEdge::Mark> marks = {
      {"t1", 111 * day}, {"l3", 97 * day}, {"t5", 115 * day},  {"in", 105 * day},
      {"t3", 113 * day}, {"l1", 99 * day}, {"end", 110 * day}, {"start", 100 * day},
      {"b", 120 * day},  {"a", 120 * day}, {"t1", 111 * day},
  };
  using Side = TimelineEdge::Side;
  // Placements keep the order of the input, and rank 0 is the mark farthest out on its side. On
  // the trailing side that gives a and b (both day 120, ordered by id), t5, t3, t1 as 0 to 4. The
  // repeated t1 shares rank 4 with its twin instead of taking a rank of its own.
  const std::vector<TimelineEdge::Placement> expected = {
      {marks[0], Side::trailing, 4}, {marks[1], Side::leading, 0},   {marks[2], Side::trailing, 2},
      {marks[3], std::nullopt, 0},   {marks[4], Side::trailing, 3},  {marks[5], Side::leading, 1},
      {marks[6], std::nullopt, 0},   {marks[7], std::nullopt, 0},    {marks[8], Side::trailing, 1},
      {marks[9], Side::trailing, 0}, {marks[10], Side::trailing, 4},
  };
  EXPECT_EQ(TimelineEdge::place(marks, visible), expected);
  EXPECT_TRUE(TimelineEdge::place({}, visible).empty());
}

}  // namespace
}  // namespace ovra
