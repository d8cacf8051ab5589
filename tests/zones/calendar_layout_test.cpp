/*
 * Checks two placement routines on plain numbers: CalendarLabelLayout, which moves labels clear of
 * each other and of obstacles, and WindowRailLayout, which gives overlapping pieces lanes and
 * spreads brackets that lie close together. Label tops and bracket positions come back in input
 * order, while lanes are keyed by piece id. A label without room gets nullopt instead of a bad
 * position. Many cases sit exactly on a limit, so a changed comparison shows up at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zones/calendar_label_layout.h"
#include "zones/window_rail_layout.h"

namespace ovra {
namespace {

using Label = CalendarLabelLayout::Label;
using Obstacle = CalendarLabelLayout::Obstacle;
using Direction = CalendarLabelLayout::Direction;
using Tops = std::vector<std::optional<double>>;
// The shared horizontal span. Labels and obstacles with this span compete for the same vertical
// room.
constexpr ClosedRange kColumn{0, 100};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CalendarLabelLayoutTest, ValuesKeepTheirInvariants) {
  // The constructors repair their input: a negative or NaN height becomes 0, and an end before its
  // start is raised to the start. The layouts can then rely on ordered ranges.
  EXPECT_EQ(Label(0, -5, kColumn, {0, 10}, Direction::down).height, 0);
  EXPECT_EQ(Label(0, kNaN, kColumn, {0, 10}, Direction::down).height, 0);
  EXPECT_EQ(Obstacle(50, 40, kColumn).bottom, 50);
  EXPECT_EQ(WindowRailLayout::Piece("a", 10, 5).end, 10);
}

TEST(CalendarLabelLayoutTest, LabelsStayInsideTheirBounds) {
  // The four spans are disjoint, so each label shows the effect of its own bounds alone. The first
  // needs 20 points and has 10, so it gets no place; the second is pulled back to 100 - 20 = 80.
  const Tops tops = CalendarLabelLayout::place(
      {
          Label(0, 20, kColumn, {0, 10}, Direction::down),    // bounds shorter than the label
          Label(500, 20, {200, 300}, {0, 100}, Direction::down),  // starts at hi − h
          Label(-50, 20, {400, 500}, {30, 100}, Direction::up),   // starts at lo
          Label(kNaN, 20, {600, 700}, {30, 100}, Direction::up),  // no preference: lo
      },
      {}, 2);
  EXPECT_EQ(tops, (Tops{std::nullopt, 80.0, 30.0, 30.0}));
}

TEST(CalendarLabelLayoutTest, LabelsWithTheSameSpotPushEachOther) {
  // The later bounds are placed first; the other moves below it by the gap.
  const Tops roomy = CalendarLabelLayout::place(
      {Label(10, 20, kColumn, {5, 200}, Direction::down), Label(10, 20, kColumn, {0, 200}, Direction::down)},
      {}, 4);
  // The second label keeps its wish and covers 10 to 30, so the first goes to 30 + 4 = 34.
  EXPECT_EQ(roomy, (Tops{34.0, 10.0}));
  const Tops tight = CalendarLabelLayout::place(
      {Label(10, 20, kColumn, {5, 50}, Direction::down), Label(10, 20, kColumn, {0, 50}, Direction::down)},
      {}, 4);
  // With bounds ending at 50 the move to 34 would need room down to 54. The label is dropped
  // rather than squeezed.
  EXPECT_EQ(tight, (Tops{std::nullopt, 10.0}));
  // Disjoint spans never push each other, whatever their tops.
  const Tops apart = CalendarLabelLayout::place(
      {Label(10, 20, {0, 10}, {0, 200}, Direction::down), Label(10, 20, {11, 20}, {0, 200}, Direction::down)},
      {}, 4);
  EXPECT_EQ(apart, (Tops{10.0, 10.0}));
}

TEST(CalendarLabelLayoutTest, ObstaclesAndTheGap) {
  // The spaces between these obstacles are too narrow for a label of 10, so one push leads to the
  // next: 10 becomes 32, then 62, then 92, each time the obstacle's bottom plus the gap of 2. A
  // single pass without a recheck would stop too early.
  const std::vector<Obstacle> chain = {Obstacle(0, 30, kColumn), Obstacle(32, 60, kColumn),
                                       Obstacle(61, 90, kColumn)};
  EXPECT_EQ(CalendarLabelLayout::place({Label(10, 10, kColumn, {0, 200}, Direction::down)}, chain, 2),
            (Tops{92.0}));
  // The label ends at 92 + 10 = 102, exactly on the bound, which still fits; one point less in the
  // next case leaves no place. No gap is kept towards the bounds.
  EXPECT_EQ(CalendarLabelLayout::place({Label(10, 10, kColumn, {0, 102}, Direction::down)}, chain, 2),
            (Tops{92.0}));
  EXPECT_EQ(CalendarLabelLayout::place({Label(10, 10, kColumn, {0, 101}, Direction::down)}, chain, 2),
            (Tops{std::nullopt}));
  // Exactly the gap away is clear; an up label goes above the highest conflict.
  EXPECT_EQ(CalendarLabelLayout::place({Label(32, 10, kColumn, {0, 200}, Direction::down)},
                                       {Obstacle(0, 30, kColumn)}, 2),
            (Tops{32.0}));
  // Both obstacles conflict, and the one with the smaller top decides: 95 - 5 - 10 = 80.
  EXPECT_EQ(CalendarLabelLayout::place({Label(100, 10, kColumn, {0, 200}, Direction::up)},
                                       {Obstacle(95, 120, kColumn), Obstacle(105, 108, kColumn)}, 5),
            (Tops{80.0}));
}

TEST(WindowRailLayoutTest, FirstFitLanes) {
  using Piece = WindowRailLayout::Piece;
  using Lanes = WindowRailLayout::Lanes;
  // Pieces are half-open: b starts where a ends, so they share a lane.
  EXPECT_EQ(WindowRailLayout::lanes({Piece("a", 0, 10), Piece("b", 10, 20)}), (Lanes{{"a", 0}, {"b", 0}}));
  EXPECT_EQ(WindowRailLayout::lanes({Piece("a", 0, 10), Piece("b", 5, 8)}), (Lanes{{"a", 0}, {"b", 1}}));
  // With equal starts the longer piece goes first, whatever the input order, so long pieces take
  // the low lanes.
  EXPECT_EQ(WindowRailLayout::lanes({Piece("short", 0, 5), Piece("long", 0, 20), Piece("mid", 0, 10)}),
            (Lanes{{"long", 0}, {"mid", 1}, {"short", 2}}));
  // A later piece reuses the first lane that has become free.
  EXPECT_EQ(WindowRailLayout::lanes({Piece("a", 0, 30), Piece("b", 0, 10), Piece("c", 12, 20)}),
            (Lanes{{"a", 0}, {"b", 1}, {"c", 1}}));
  // Two pieces with one id leave a single entry, here with the lane of the second.
  EXPECT_EQ(WindowRailLayout::lanes({Piece("x", 0, 10), Piece("x", 5, 8)}), (Lanes{{"x", 1}}));
  // A NaN start must not upset the others: a still gets lane 0.
  EXPECT_EQ(WindowRailLayout::lanes({Piece("n", kNaN, 3), Piece("a", 0, 10)}).at("a"), 0);
  EXPECT_EQ(WindowRailLayout::laneCount({}), 0);
  // The count is the highest lane plus one, not the number of entries: two pieces, but three
  // lanes.
  EXPECT_EQ(WindowRailLayout::laneCount({{"a", 0}, {"b", 2}}), 3);
}

TEST(WindowRailLayoutTest, BracketsSpreadWithinTheTolerance) {
  using Mark = WindowRailLayout::Mark;
  // Input order differs from lane order: the lane decides who moves.
  const std::vector<Mark> starts = {{"c", 102, true, 2}, {"a", 100, true, 0}, {"b", 101, true, 1}};
  // Each mark moves by its rank in the cluster times 4, from its own position: 100, 101 + 4 = 105,
  // 102 + 8 = 110.
  EXPECT_EQ(WindowRailLayout::brackets(starts, 2, 4), (std::vector<double>{110, 100, 105}));
  const std::vector<Mark> ends = {{"a", 100, false, 0}, {"b", 101, false, 1}, {"c", 102, false, 2}};
  // End marks move the other way: 101 - 4 = 97 and 102 - 8 = 94.
  EXPECT_EQ(WindowRailLayout::brackets(ends, 2, 4), (std::vector<double>{100, 97, 94}));
  // Distance counts from the cluster's first mark: 104 opens a new cluster.
  const std::vector<Mark> chain = {{"a", 100, true, 0}, {"b", 102, true, 1}, {"c", 104, true, 2}};
  // The tolerance is inclusive: 102 is 2 away from 100 and joins the cluster, so it moves to 106.
  EXPECT_EQ(WindowRailLayout::brackets(chain, 2, 4), (std::vector<double>{100, 106, 104}));
  // The rank within the cluster counts, not the lane number: a lone mark in lane 3 stays where it
  // is.
  EXPECT_EQ(WindowRailLayout::brackets({{"a", 100, true, 3}}, 2, 4), (std::vector<double>{100}));
  EXPECT_EQ(WindowRailLayout::brackets({{"a", 100, true, 1}, {"b", 110, true, 0}}, 2, 4),
            (std::vector<double>{100, 110}));
}

}  // namespace
}  // namespace ovra
