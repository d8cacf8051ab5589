/*
 * Checks the value types a timeline is made of: they correct or judge their own data, such as a
 * bar whose end lies before its start, and the model answers lookups over its rows and violations.
 * The tests fill the structs by hand, without a graph or a builder. Many dates are small plain
 * numbers, since only their order or difference matters there; real moments appear where a
 * calendar has to find the midnights.
 */
#include "timeline/timeline_model.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

// The interval is given as start and length, so it covers the 86400 seconds from 0 on. The model
// under test only carries this query along, which is why callers can leave now at its default.
TimelineQuery query(Date now = 0) {
  return TimelineQuery(GraphID("workspace"), DateInterval{0, 86400}, TimelineGrouping::project,
                       std::nullopt, TimelineScale::week, now, in("UTC"), 100, 7, Rhythm{});
}

TEST(TimelineBarTest, EndNeverBeforeStartAndDaySpanUsesTheLastInstant) {
  Calendar berlin = in("Europe/Berlin");
  TimelineBar backwards("a#plan", "a", TimelineBar::Kind::plan, utc("2025-03-10T09:00:00Z"),
                        utc("2025-03-09T09:00:00Z"), false, std::nullopt);
  // An end one day before the start is raised to the start, which leaves a bar of length 0 rather
  // than a negative one.
  EXPECT_EQ(backwards.end, backwards.start);
  EXPECT_EQ(backwards.interval().duration, 0);
  EXPECT_FALSE(backwards.spansDays(berlin));

  // 09:00 Berlin to the next midnight (23:00 UTC) stays in one day; one
  // second more reaches into the next.
  Date nine = utc("2025-03-10T08:00:00Z");
  TimelineBar toMidnight("a#plan", "a", TimelineBar::Kind::plan, nine, utc("2025-03-10T23:00:00Z"),
                         false, std::nullopt);
  TimelineBar pastMidnight("a#plan", "a", TimelineBar::Kind::plan, nine,
                           utc("2025-03-10T23:00:01Z"), false, std::nullopt);
  EXPECT_FALSE(toMidnight.spansDays(berlin));
  EXPECT_TRUE(pastMidnight.spansDays(berlin));
  // The same bar read in UTC crosses no midnight at 23:00.
  EXPECT_FALSE(pastMidnight.spansDays(in("UTC")));
}

TEST(TimelineForecastTest, P85NeverBeforeP50) {
  TimelineForecast forecast(10, 500, 300, false, 2);
  // The p85 of 300 lies before the p50 of 500 and is raised to it; below, 900 is already later and
  // stays.
  EXPECT_EQ(forecast.p50, 500);
  EXPECT_EQ(forecast.p85, 500);
  EXPECT_EQ(TimelineForecast(10, 500, 900, true, std::nullopt).p85, 900);
}

TEST(TimelineTaskTest, BlockedOnlyWhenBlockersAndNotDone) {
  EXPECT_TRUE(task("a", Stage::queue, {"b"}).isBlocked());
  EXPECT_TRUE(task("a", Stage::waiting, {"b"}).isBlocked());
  // The blocker is still listed here, so it is the stage alone that lifts the block.
  EXPECT_FALSE(task("a", Stage::done, {"b"}).isBlocked());
  EXPECT_FALSE(task("a", Stage::queue).isBlocked());
}

TEST(TimelineSummaryTest, PlanIsLateNeedsBothDatesAndAStrictlyLaterEnd) {
  struct Case {
    std::optional<Date> due, planEnd;
    bool late;
  };
  // Each case is due, plan end and expected lateness: an end of 101 against a due date of 100 is
  // late, an end equal to it is not.
  const Case cases[] = {
      {std::nullopt, 200, false}, {100, std::nullopt, false}, {100, 100, false},
      {100, 101, true},           {100, 99, false},
  };
  for (const Case& c : cases) {
    TimelineSummary summary;
    summary.due = c.due;
    summary.planEnd = c.planEnd;
    EXPECT_EQ(summary.planIsLate(), c.late);
  }
  EXPECT_EQ(TimelineSummary::dueField, "dueAt");
}

TEST(TimelineLoadTest, BucketIsOverPastItsLimitOrWithABoardOver) {
  TimelineLoad load;
  // With a limit of 3, the first bucket at 3 is just full and the second at 4 is over. The third
  // is only at 1 but names board "b", which is enough.
  load.buckets = {{0, 1, 3, 3, {}, {}, 3}, {1, 2, 4, 4, {}, {}, 3}, {2, 3, 1, 1, {"b"}, {}, 3}};
  EXPECT_FALSE(load.buckets[0].isOver());
  EXPECT_TRUE(load.buckets[1].isOver());
  EXPECT_TRUE(load.buckets[2].isOver());
  std::vector<TimelineLoad::Bucket> over = load.overloaded();
  ASSERT_EQ(over.size(), 2u);
  EXPECT_EQ(over[0].start, 1);
  EXPECT_EQ(over[1].start, 2);
}

TEST(TimelineModelTest, RowOfSearchesTasksNotPendingAndViolationsOfEitherEnd) {
  // Task "b" is only pending here, so row("b") must pass this row by and find the second one; "a"
  // is drawn in both and the first row wins.
  TimelineRow first{
      TimelineRow::Key::group("p1"), "P1", std::nullopt, {task("a")}, {task("b")}, {}, {}, {}};
  TimelineRow second{
      TimelineRow::Key::none(), "", std::nullopt, {task("b"), task("a")}, {}, {}, {}, {}};
  TimelineModel model{query(), {first, second}, {}, {}, {}, {}, false};
  ASSERT_NE(model.row("a"), nullptr);
  EXPECT_EQ(model.row("a")->key, TimelineRow::Key::group("p1"));
  ASSERT_NE(model.row("b"), nullptr);
  EXPECT_TRUE(model.row("b")->key.isNone());
  EXPECT_EQ(model.row("c"), nullptr);

  // Task "b" is the second task of d1 and the first of d3, so both match, in stored order. The
  // overlap of d1 is 160 - 100 = 60.
  model.violations = {{"d1", "a", "b", 100, 160, TimelineViolation::Basis::plan},
                      {"d2", "c", "d", 0, 10, TimelineViolation::Basis::fact},
                      {"d3", "b", "c", 0, 10, TimelineViolation::Basis::forecast}};
  std::vector<TimelineViolation> ofB = model.violationsOf("b");
  ASSERT_EQ(ofB.size(), 2u);
  EXPECT_EQ(ofB[0].dependency, "d1");
  EXPECT_EQ(ofB[1].dependency, "d3");
  EXPECT_EQ(model.violations[0].overlap(), 60);
}

TEST(TimelineRowTest, BarsOfKeepRowOrderAndEqualValuesHashAlike) {
  TimelineRow row;
  row.bars = {bar("a", TimelineBar::Kind::plan, 0, 10), bar("b", TimelineBar::Kind::plan, 0, 5),
              bar("a", TimelineBar::Kind::active, 2, 3)};
  std::vector<TimelineBar> ofA = row.barsOf("a");
  ASSERT_EQ(ofA.size(), 2u);
  EXPECT_EQ(ofA[0].kind, TimelineBar::Kind::plan);
  EXPECT_EQ(ofA[1].kind, TimelineBar::Kind::active);

  TimelineRow copy = row;
  EXPECT_EQ(copy, row);
  EXPECT_EQ(copy.hash(), row.hash());
  // One flag in one bar makes the rows differ, so equality reaches into the bars. The hash is
  // compared for equal rows only, as unequal ones may share a hash.
  copy.bars[2].isOpen = true;
  EXPECT_NE(copy, row);
  EXPECT_NE(TimelineRow::Key::none(), TimelineRow::Key::group(""));
}

}  // namespace
}  // namespace ovra
