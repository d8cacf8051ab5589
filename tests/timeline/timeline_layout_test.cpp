/*
 * Checks how rows of tasks are stacked into vertical positions and found again from a y value, and
 * where the arrows between dependent tasks begin and end. The layout tests each build the three
 * rows of sample() anew, so their main numbers follow from one set of sizes. The arrow test fills
 * a whole model by hand, with a single row whose bars and milestones give the dependencies
 * different sources for their two ends.
 */
#include "timeline/timeline_layout.h"

#include <gtest/gtest.h>

#include <limits>

#include "timeline/timeline_model.h"
#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

// Bars, milestones and pending tasks stay empty, so a row's height here can depend on nothing but
// its number of tasks.
TimelineRow rowOf(const char* group, std::vector<TimelineTask> tasks) {
  TimelineRow row;
  row.key = TimelineRow::Key::group(group);
  row.tasks = std::move(tasks);
  return row;
}

// Rows of 2, 0 and 3 tasks; header 20, lane 24, gap 8.
TimelineLayout sample() {
  return TimelineLayout({rowOf("p1", {task("a"), task("b")}), rowOf("p2", {}),
                         rowOf("p3", {task("c"), task("d"), task("a")})},
                        20, 24, 8);
}

TEST(TimelineLayoutTest, StacksRowsOfHeaderLanesAndGap) {
  TimelineLayout layout = sample();
  ASSERT_EQ(layout.rows().size(), 3u);
  // A row is header + tasks × lane + gap high and starts where the one before it ends: 20 + 2 × 24
  // + 8 = 76, then 76 + 28 = 104. A row without tasks still keeps its header and gap.
  EXPECT_EQ(layout.rows()[0].y, 0);
  EXPECT_EQ(layout.rows()[1].y, 76);
  EXPECT_EQ(layout.rows()[2].y, 104);
  EXPECT_EQ(layout.rows()[0].height, 76);
  EXPECT_EQ(layout.rows()[1].height, 28);
  EXPECT_EQ(layout.rows()[2].height, 100);
  EXPECT_EQ(layout.height(), 204);
  EXPECT_EQ(layout.laneCenter("d"), 160);  // 104 + 20 + 1.5 × 24
  // Counted from the row's own top, 20 + 2 × 24, while laneCenter counts from the top of the whole
  // layout.
  EXPECT_EQ(layout.laneTop(2), 68);
  // "a" stands in rows 0 and 2: its place is the first.
  EXPECT_EQ(layout.place("a"), (TimelineLayout::Place{0, 0}));
  EXPECT_EQ(layout.place("zz"), std::nullopt);
  EXPECT_EQ(layout.laneCenter("zz"), std::nullopt);
}

TEST(TimelineLayoutTest, PositionsFindRowsAndLanes) {
  TimelineLayout layout = sample();
  struct Case {
    double y;
    std::optional<std::size_t> row;
    std::optional<GraphID> task;
  };
  // A lane holds its top edge but not its bottom one: 44 is 24 below the header, which is already
  // lane 1. At 180 the offset is 180 − 104 − 20 = 56, so lane 2; at 200 it is 76, past the 72
  // points of three lanes.
  const Case cases[] = {
      {-5, 0, std::nullopt},    // above the first row
      {10, 0, std::nullopt},    // header band
      {20, 0, GraphID("a")},    // first lane's top
      {44, 0, GraphID("b")},    // second lane
      {70, 0, std::nullopt},    // gap
      {80, 1, std::nullopt},    // header of the empty row
      {180, 2, GraphID("a")},   // "a" again, in its later lane
      {200, 2, std::nullopt},   // gap of the last row
      {5000, 2, std::nullopt},  // far below
      {std::numeric_limits<double>::quiet_NaN(), 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout.row(c.y), c.row) << c.y;
    EXPECT_EQ(layout.task(c.y), c.task) << c.y;
  }
  // Positions outside the layout are held to its first or last row, so a missing row is expected
  // only when there are no rows.
  TimelineLayout empty({}, 20, 24, 8);
  EXPECT_EQ(empty.row(10), std::nullopt);
  EXPECT_EQ(empty.task(10), std::nullopt);
  EXPECT_EQ(empty.height(), 0);
  TimelineLayout flat({rowOf("p", {task("a")})}, 20, 0, 8);
  EXPECT_EQ(flat.task(25), std::nullopt);  // no lane height: no lane
}

TEST(TimelineModelArrowsTest, ArrowsRunFromTheBlockersEndToTheWaitingStart) {
  Date now = 1000;
  TimelineRow row;
  row.tasks = {task("plan"), task("done"), task("fore"), task("bare"),
               task("open"), task("wait"), task("x"),    task("y")};
  // Stands outside the row's tasks, so d6, which waits for it, must give no arrow.
  row.pending = {task("pend")};
  TimelineForecast forecast(300, 700, 900, false, 1);
  // The active bar comes first on purpose: its end, 20, must not be taken for the end of the plan.
  // Of the two plan bars the first counts, so d1 leaves at 200 and not at 500.
  row.bars = {bar("plan", TimelineBar::Kind::active, 10, 20),
              bar("plan", TimelineBar::Kind::plan, 100, 200),
              bar("plan", TimelineBar::Kind::plan, 400, 500),
              bar("done", TimelineBar::Kind::plan, 50, 60),
              bar("fore", TimelineBar::Kind::forecast, 300, 900, forecast),
              bar("open", TimelineBar::Kind::forecast, 350, 450),
              bar("wait", TimelineBar::Kind::forecast, 250, 800, forecast),
              bar("wait", TimelineBar::Kind::plan, 600, 700)};
  row.milestones = {{"done#done", "done", TimelineMilestone::Kind::done, 80, "done"},
                    {"bare#done", "bare", TimelineMilestone::Kind::done, 70, "bare"},
                    {"bare#done", "bare", TimelineMilestone::Kind::done, 75, "bare"}};
  // The last field of a dependency does not decide the last field of its arrow: d2 and d3 both
  // carry true, but only d2 is in the list of violations, and only its arrow is expected to be
  // marked.
  TimelineModel model{
      TimelineQuery(GraphID("workspace"), DateInterval{0, 2000}, TimelineGrouping::project,
                    std::nullopt, TimelineScale::day, now, in("UTC"), 10, 1, Rhythm{}),
      {row},
      {{"d1", "wait", "plan", false},
       {"d2", "wait", "done", true},
       {"d3", "fore", "bare", true},
       {"d4", "open", "fore", false},
       {"d5", "wait", "open", false},
       {"d6", "wait", "pend", false},
       {"d7", "bare", "gone", false},
       {"d8", "x", "y", false}},
      {{"d2", "wait", "done", 600, 700, TimelineViolation::Basis::plan}},
      {},
      {},
      false};
  std::vector<TimelineArrow> arrows = model.arrows();
  // Six arrows for eight dependencies, in the same order: d6 and d7 name a blocker that is not
  // among the tasks of the row. The waiting end prefers a plan too, so "wait" starts at 600
  // although its forecast bar begins at 250.
  const std::vector<TimelineArrow> expected = {
      {"d1", "wait", "plan", 200, 600, false},  // the first plan bar's end
      {"d2", "wait", "done", 60, 600, true},    // a plan wins over the finish
      {"d3", "fore", "bare", 75, 300, false},   // the later done date; forecast start
      {"d4", "open", "fore", 700, 350, false},  // forecast p50
      {"d5", "wait", "open", now, 600, false},  // a forecast bar without forecast
      {"d8", "x", "y", now, now, false},        // no marks at all
  };
  EXPECT_EQ(arrows, expected);
}

}  // namespace
}  // namespace ovra
