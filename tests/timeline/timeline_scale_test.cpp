/*
 * Checks the spans and steps that belong to the day, week and month scales, along with their text
 * names. Expected moments are written in UTC while the calendar works in a zone, so the Berlin
 * cases show the clock change as an odd hour in the result. The project case runs in UTC, where
 * multiples of a fixed day length are exact.
 */
#include "timeline/timeline_scale.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

constexpr double kDay = 86400;

TEST(TimelineScaleTest, RawValuesAreExact) {
  EXPECT_EQ(timelineScale::fromRawValue("week"), TimelineScale::week);
  EXPECT_EQ(timelineScale::fromRawValue("Week"), std::nullopt);
  EXPECT_EQ(timelineScale::fromRawValue(""), std::nullopt);
  for (TimelineScale scale : timelineScale::allCases) {
    EXPECT_EQ(timelineScale::fromRawValue(timelineScale::rawValue(scale)), scale);
  }
  EXPECT_EQ(timelineScale::rawValue(TimelineScale::month), "month");
}

TEST(TimelineScaleTest, DefaultIntervalsAreCalendarSpans) {
  Calendar berlin = in("Europe/Berlin");
  Date sunday = utc("2025-03-30T10:00:00Z");  // the 23-hour day
  EXPECT_EQ(timelineScale::interval(TimelineScale::day, sunday, berlin),
            span("2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z"));
  // Fourteen local days starting three days before the date, midnight of 27 March to midnight of
  // 10 April: 14 times 24 hours less the lost hour.
  EXPECT_EQ(timelineScale::interval(TimelineScale::week, sunday, berlin),
            span("2025-03-26T23:00:00Z", "2025-04-09T22:00:00Z"));
  EXPECT_EQ(timelineScale::interval(TimelineScale::month, sunday, berlin),
            span("2025-02-28T23:00:00Z", "2025-03-31T22:00:00Z"));
}

TEST(TimelineScaleTest, ProjectIntervalsWidenToTheDueDateOnlyOnTheMonthScale) {
  Calendar calendar = in("UTC");
  Date at = utc("2025-03-10T15:00:00Z");
  Date start = utc("2025-03-08T00:00:00Z");
  struct Case {
    TimelineScale scale;
    std::optional<Date> due;
    double days;
  };
  // Each span starts two days before `at`. On the month scale it ends five days after the due
  // date, held between 14 and 90 days: due on day 20 gives 25, day 100 gives 90, a date before the
  // start gives 14.
  const Case cases[] = {
      {TimelineScale::week, std::nullopt, 14},       {TimelineScale::week, start + 60 * kDay, 14},
      {TimelineScale::month, std::nullopt, 35},      {TimelineScale::month, start + 100 * kDay, 90},
      {TimelineScale::month, start - 10 * kDay, 14}, {TimelineScale::month, start + 20 * kDay, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timelineScale::projectInterval(c.scale, at, c.due, calendar),
              (DateInterval{start, c.days * kDay}))
        << timelineScale::rawValue(c.scale) << " " << c.days;
  }
  EXPECT_EQ(timelineScale::projectInterval(TimelineScale::day, at, start, calendar),
            (DateInterval{utc("2025-03-10T00:00:00Z"), kDay}));
}

TEST(TimelineScaleTest, ShiftMovesByTheScalesCalendarUnit) {
  Calendar berlin = in("Europe/Berlin");
  Date saturday = utc("2025-03-29T09:00:00Z");  // 10:00 local, before the change
  EXPECT_EQ(timelineScale::shift(TimelineScale::day, saturday, 1, berlin),
            utc("2025-03-30T08:00:00Z"));  // 10:00 kept across the change
  EXPECT_EQ(timelineScale::shift(TimelineScale::week, saturday, -1, berlin),
            utc("2025-03-22T09:00:00Z"));
  // February has no 31st, so the result falls back to its last day.
  EXPECT_EQ(timelineScale::shift(TimelineScale::month, utc("2025-01-31T09:00:00Z"), 1, berlin),
            utc("2025-02-28T09:00:00Z"));
  // A count the calendar cannot add leaves the date unchanged.
  EXPECT_EQ(timelineScale::shift(TimelineScale::week, saturday, INT64_MAX, berlin), saturday);
  EXPECT_EQ(timelineScale::shift(TimelineScale::day, saturday, INT64_MIN, berlin), saturday);
}

}  // namespace
}  // namespace ovra
