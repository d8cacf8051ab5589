#include "timeline/timeline_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

constexpr double kHour = 3600;
constexpr double kDay = 86400;

// One UTC day at day scale: 24 hours × 40 points, 960 points wide.
TimelineGeometry utcDay(double available = 0) {
  return TimelineGeometry(DateInterval{utc("2025-03-10T00:00:00Z"), kDay}, TimelineScale::day,
                          available, in("UTC"));
}

TEST(TimelineGeometryTest, WidthIsNeverBelowWholeUnitsAtTheScale) {
  struct Case {
    double duration;
    TimelineScale scale;
    double minimum;
  };
  const Case cases[] = {
      {14 * kDay, TimelineScale::week, 896},
      {25 * kHour, TimelineScale::day, 1000},
      {90 * 60, TimelineScale::day, 80},  // a partial hour counts whole
      {31 * kDay, TimelineScale::month, 868},
  };
  for (const Case& c : cases) {
    DateInterval interval{0, c.duration};
    EXPECT_EQ(TimelineGeometry::minimumWidth(interval, c.scale), c.minimum);
    EXPECT_EQ(TimelineGeometry(interval, c.scale, 10, in("UTC")).width(), c.minimum);
    EXPECT_EQ(TimelineGeometry(interval, c.scale, 5000, in("UTC")).width(), 5000);
  }
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(TimelineGeometry(DateInterval{0, kDay}, TimelineScale::day, nan, in("UTC")).width(),
            960);
}

TEST(TimelineGeometryTest, DatesAndPositionsMapBothWays) {
  TimelineGeometry geometry = utcDay();
  Date start = geometry.interval().start;
  EXPECT_EQ(geometry.x(start + 6 * kHour), 240);
  EXPECT_EQ(geometry.x(start - kHour), -40);
  EXPECT_EQ(geometry.date(480), start + 12 * kHour);

  TimelineGeometry empty(DateInterval{start, 0}, TimelineScale::day, 500, in("UTC"));
  EXPECT_EQ(empty.pointsPerSecond(), 0);
  EXPECT_EQ(empty.x(start + kDay), 0);
  EXPECT_EQ(empty.date(300), start);
  // Without points per second a move only snaps the start.
  DateInterval bar{start + 10 * kHour + 7 * 60 + 30, kHour};
  EXPECT_EQ(empty.moved(bar, 500), (DateInterval{start + 10 * kHour + 15 * 60, kHour}));
}

TEST(TimelineGeometryTest, SnapsToTheScaleStepFromTheDaysStart) {
  struct Case {
    const char* zone;
    TimelineScale scale;
    const char* date;
    const char* snapped;
  };
  const Case cases[] = {
      {"UTC", TimelineScale::day, "2025-03-10T10:07:30Z", "2025-03-10T10:15:00Z"},
      {"UTC", TimelineScale::day, "2025-03-10T10:07:29Z", "2025-03-10T10:00:00Z"},
      {"UTC", TimelineScale::week, "2025-03-10T10:30:00Z", "2025-03-10T11:00:00Z"},
      {"UTC", TimelineScale::month, "2025-03-10T12:00:00Z", "2025-03-11T00:00:00Z"},
      {"UTC", TimelineScale::month, "2025-03-10T11:59:00Z", "2025-03-10T00:00:00Z"},
      // Berlin 2025-03-30 has 23 hours: local noon (10:00Z) is 11 hours after
      // its midnight and 12 before the next, so it snaps back.
      {"Europe/Berlin", TimelineScale::month, "2025-03-30T10:00:00Z", "2025-03-29T23:00:00Z"},
      // Quarter hours count from the day's start, which in Kolkata is 18:30Z.
      {"Asia/Kolkata", TimelineScale::day, "2025-03-10T04:37:00Z", "2025-03-10T04:30:00Z"},
  };
  for (const Case& c : cases) {
    TimelineGeometry geometry(DateInterval{utc(c.date), kDay}, c.scale, 0, in(c.zone));
    EXPECT_EQ(geometry.snapped(utc(c.date)), utc(c.snapped)) << c.zone << " " << c.date;
  }
}

TEST(TimelineGeometryTest, MoveKeepsTheDurationAndResizeKeepsOneStep) {
  TimelineGeometry geometry = utcDay();  // 40 points an hour
  Date start = geometry.interval().start;
  DateInterval bar{start + 9 * kHour, kHour + 100};
  // 50 points are 75 minutes: 10:15, its unsnapped length kept.
  EXPECT_EQ(geometry.moved(bar, 50), (DateInterval{start + 10 * kHour + 15 * 60, kHour + 100}));

  DateInterval hour{start + 9 * kHour, kHour};
  // Dragging the start two hours right stops a quarter hour before the end.
  EXPECT_EQ(geometry.resized(hour, TimelineHandle::start, 80),
            (DateInterval{start + 9 * kHour + 45 * 60, 15 * 60}));
  EXPECT_EQ(geometry.resized(hour, TimelineHandle::start, -20),
            (DateInterval{start + 8 * kHour + 30 * 60, 90 * 60}));
  EXPECT_EQ(geometry.resized(hour, TimelineHandle::end, -200),
            (DateInterval{start + 9 * kHour, 15 * 60}));
  EXPECT_EQ(geometry.resized(hour, TimelineHandle::end, 10),
            (DateInterval{start + 9 * kHour, 75 * 60}));
  EXPECT_EQ(geometry.resized(hour, TimelineHandle::link, 40), geometry.moved(hour, 40));
}

TEST(TimelineGeometryTest, DropPlansAQuarterHourOrTheWorkingDay) {
  TimelineGeometry day = utcDay();
  Date start = day.interval().start;
  double at = day.x(start + 10 * kHour + 7 * 60 + 30);
  EXPECT_EQ(day.dropInterval(at, 9, 18), (DateInterval{start + 10 * kHour, kHour}));

  Calendar berlin = in("Europe/Berlin");
  TimelineGeometry week(DateInterval{utc("2025-03-09T23:00:00Z"), 14 * kDay}, TimelineScale::week,
                        0, berlin);
  double tuesday = week.x(utc("2025-03-11T14:00:00Z"));
  struct Case {
    std::int64_t from, to;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {9, 18, "2025-03-11T08:00:00Z", "2025-03-11T17:00:00Z"},
      {18, 9, "2025-03-11T17:00:00Z", "2025-03-11T18:00:00Z"},
      {99, 18, "2025-03-10T23:00:00Z", "2025-03-11T17:00:00Z"},  // no such hour: midnight
      {9, -1, "2025-03-11T08:00:00Z", "2025-03-11T09:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week.dropInterval(tuesday, c.from, c.to), span(c.start, c.end)) << c.from;
  }
  // On the day the clocks skip 02:00 ... 03:00, 02:00 is found as 03:00.
  TimelineGeometry skip(DateInterval{utc("2025-03-29T23:00:00Z"), kDay}, TimelineScale::week, 0,
                        berlin);
  EXPECT_EQ(skip.dropInterval(skip.x(utc("2025-03-30T10:00:00Z")), 2, 5),
            span("2025-03-30T01:00:00Z", "2025-03-30T03:00:00Z"));
}

TEST(TimelineGeometryTest, SpansAreAtLeastSixPointsAndGripsNeedEighteen) {
  TimelineGeometry geometry = utcDay();  // 40 points an hour
  Date start = geometry.interval().start;
  EXPECT_EQ(geometry.span(DateInterval{start + kHour, 0}), std::make_pair(40.0, 46.0));

  DateInterval wide{start, 18 / 40.0 * kHour};  // exactly 18 points
  EXPECT_EQ(geometry.hit(wide, 17), TimelineHandle::end);
  EXPECT_EQ(geometry.hit(wide, 2), TimelineHandle::start);
  EXPECT_EQ(geometry.hit(wide, 9), TimelineHandle::body);
  DateInterval narrow{start, 17.9 / 40.0 * kHour};
  EXPECT_EQ(geometry.hit(narrow, 17), TimelineHandle::body);
  EXPECT_EQ(geometry.hit(narrow, 2), TimelineHandle::body);

  DateInterval bar{start + kHour, kHour};  // 40 ... 80 points
  EXPECT_EQ(geometry.hit(bar, 90), TimelineHandle::link);
  EXPECT_EQ(geometry.hit(bar, 94), TimelineHandle::link);
  EXPECT_EQ(geometry.hit(bar, 95), std::nullopt);
  EXPECT_EQ(geometry.hit(bar, 39), std::nullopt);
}

TEST(TimelineGeometryTest, ColumnsAreCalendarUnitsCutAtTheEnds) {
  // Berlin's 2025-03-30 has 23 hours; a day-scale view of it has 23 columns.
  Calendar berlin = in("Europe/Berlin");
  TimelineGeometry skipDay(span("2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z"), TimelineScale::day,
                           0, berlin);
  EXPECT_EQ(skipDay.columns().size(), 23u);

  // Days of a week view across the change, from noon to a cut before noon:
  // the first column is the 23 hours from noon to noon.
  TimelineGeometry week(span("2025-03-29T11:00:00Z", "2025-03-31T08:00:00Z"), TimelineScale::week,
                        0, berlin);
  std::vector<DateInterval> days = week.columns();
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0], span("2025-03-29T11:00:00Z", "2025-03-30T10:00:00Z"));
  EXPECT_EQ(days[1], span("2025-03-30T10:00:00Z", "2025-03-31T08:00:00Z"));
  EXPECT_TRUE(
      TimelineGeometry(DateInterval{5, 0}, TimelineScale::day, 0, berlin).columns().empty());
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(
      TimelineGeometry(DateInterval{0, inf}, TimelineScale::day, 0, berlin).columns().empty());
}

TEST(TimelineGeometryTest, AHugeIntervalGivesTheFirstColumnsUpToTheLimit) {
  // Capped columns are the first columns of the same view over a short span:
  // a week of hours, or a year of days.
  const Calendar berlin = in("Europe/Berlin");
  const Date start = utc("2025-03-29T11:30:00Z");
  for (TimelineScale scale : {TimelineScale::day, TimelineScale::month}) {
    const double unit = scale == TimelineScale::day ? kHour : kDay;
    const std::vector<DateInterval> near =
        TimelineGeometry(DateInterval{start, 200 * unit}, scale, 0, berlin).columns();
    ASSERT_GE(near.size(), 200u);  // its last column may be cut at its end
    for (double end : {1e11, 1e300, std::numeric_limits<double>::max()}) {
      const std::vector<DateInterval> far = TimelineGeometry(DateInterval{start, end}, scale, 0, berlin).columns();
      ASSERT_EQ(far.size(), TimelineGeometry::columnLimit) << end;
      EXPECT_TRUE(std::equal(near.begin(), near.end() - 1, far.begin())) << end;
    }
  }
}

}  // namespace
}  // namespace ovra
