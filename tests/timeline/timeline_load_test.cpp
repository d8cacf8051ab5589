// The load of a build: bucket steps and bounds, planned counts and peaks,
// board limits, and the peak sweep itself.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "board/ovra_graph_board.h"
#include "timeline/timeline_builder.h"
#include "timeline_fixture.h"
#include "timeline_workspace.h"

namespace ovra {
namespace {

using timeline_test::in;
using timeline_test::span;
using timeline_test::TimelineWorkspace;
using timeline_test::utc;
using Entry = TimelineBuilder::Entry;

// Only the id, board and plan are set. The id needs no node in the workspace, because the entries
// are handed straight to the load.
Entry planned(const char* id, const char* from, const char* to, const char* board = "main") {
  Entry entry;
  entry.node.id = GraphID(id);
  entry.board = GraphID(board);
  entry.plan = span(from, to);
  return entry;
}

// The framework makes a new fixture for each test, so a board added to the workspace in one test
// does not show up in the limits of another.
class LoadOfABuild : public ::testing::Test {
 protected:
  TimelineLoad load(const std::vector<Entry>& entries, DateInterval interval, TimelineScale scale = TimelineScale::day,
                    const GraphID& scope = Markup::root, const Calendar& calendar = in("UTC")) const {
    // The scale picks the bucket step and the calendar decides where an hour or day begins, so
    // these two vary between tests. The default scope is the whole workspace, the case in which
    // limits are kept board by board.
    TimelineQuery query(scope, interval, TimelineGrouping::board, std::nullopt, scale, utc("2025-03-01T00:00:00Z"),
                        calendar, 100, 1, Rhythm::standard());
    const OvraGraph view = ws.view();
    return TimelineBuilder(view, query, Board(), MomentParser(TimeZone::utc())).load(entries);
  }

  TimelineWorkspace ws;
};

TEST_F(LoadOfABuild, HourBucketsStartAtTheHourThatHoldsTheIntervalStart) {
  // The first bucket reaches back to 09:00, before the interval, so that it is a whole hour. No
  // bucket begins at 12:00, since the interval's end is not part of it.
  const TimelineLoad result = load({}, span("2025-03-01T09:30:00Z", "2025-03-01T12:00:00Z"));
  EXPECT_EQ(result.step, CalendarComponent::hour);
  ASSERT_EQ(result.buckets.size(), 3u);
  EXPECT_EQ(result.buckets[0].start, utc("2025-03-01T09:00:00Z"));
  EXPECT_EQ(result.buckets[0].end, utc("2025-03-01T10:00:00Z"));
  EXPECT_EQ(result.buckets[2].end, utc("2025-03-01T12:00:00Z"));
  // In a half-hour zone the hour begins on the half hour: 15:00 in Kolkata.
  const TimelineLoad kolkata = load({}, span("2025-03-01T09:40:00Z", "2025-03-01T10:00:00Z"), TimelineScale::day,
                                    Markup::root, in("Asia/Kolkata"));
  // The interval is only 20 minutes long, and the hour 09:30 to 10:30 UTC covers all of it.
  ASSERT_EQ(kolkata.buckets.size(), 1u);
  EXPECT_EQ(kolkata.buckets[0].start, utc("2025-03-01T09:30:00Z"));
  // A day that loses an hour has 23 hour buckets.
  const TimelineLoad berlin = load({}, span("2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z"), TimelineScale::day,
                                   Markup::root, in("Europe/Berlin"));
  EXPECT_EQ(berlin.buckets.size(), 23u);
  // Day buckets on the other scales, from the start of the day.
  const TimelineLoad week = load({}, span("2025-03-01T09:30:00Z", "2025-03-03T00:00:00Z"), TimelineScale::week);
  EXPECT_EQ(week.step, CalendarComponent::day);
  ASSERT_EQ(week.buckets.size(), 2u);
  EXPECT_EQ(week.buckets[0].start, utc("2025-03-01T00:00:00Z"));
  EXPECT_EQ(week.buckets[1].end, utc("2025-03-03T00:00:00Z"));
}

TEST_F(LoadOfABuild, EmptyAndEndlessIntervals) {
  const Date nine = utc("2025-03-01T09:00:00Z");
  // Buckets are made as long as their start lies before the interval's end. From 09:00 to 09:00
  // there is none; one minute later the start is still rounded down to 09:00, which lies before
  // 09:01, so an interval of no length gets one bucket.
  EXPECT_TRUE(load({}, DateInterval{nine, 0}).buckets.empty());
  EXPECT_EQ(load({}, DateInterval{nine + 60, 0}).buckets.size(), 1u);
  // More than 10000 hours: exactly 10000 buckets.
  EXPECT_EQ(load({}, DateInterval{nine, 3600.0 * 20000}).buckets.size(), 10000u);
}

TEST_F(LoadOfABuild, PlansThatMeetCountButDoNotOverlap) {
  const DateInterval day = span("2025-03-01T00:00:00Z", "2025-03-02T00:00:00Z");
  // "b" is passed first but expected second, so the order of a bucket's tasks does not follow the
  // order of the entries. At 11:00 one plan ends as the other starts; the end has to be counted
  // before the start, or the peak would be 2.
  const TimelineLoad meeting = load({planned("b", "2025-03-01T11:00:00Z", "2025-03-01T12:00:00Z"),
                                     planned("a", "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z")},
                                    day, TimelineScale::week);
  ASSERT_EQ(meeting.buckets.size(), 1u);
  EXPECT_EQ(meeting.buckets[0].planned, 2);
  EXPECT_EQ(meeting.buckets[0].peak, 1);
  EXPECT_EQ(meeting.buckets[0].tasks, (std::vector<GraphID>{"a", "b"}));
  const TimelineLoad overlapping = load({planned("a", "2025-03-01T10:00:00Z", "2025-03-01T11:30:00Z"),
                                         planned("b", "2025-03-01T11:00:00Z", "2025-03-01T12:00:00Z")},
                                        day, TimelineScale::week);
  // Both plans run from 11:00 to 11:30.
  EXPECT_EQ(overlapping.buckets[0].peak, 2);
  // On the hour scale the plan 10:00-11:00 stays out of the bucket 11:00-12:00.
  const TimelineLoad hours = load({planned("a", "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z")},
                                  span("2025-03-01T10:00:00Z", "2025-03-01T12:00:00Z"));
  ASSERT_EQ(hours.buckets.size(), 2u);
  EXPECT_EQ(hours.buckets[0].tasks, (std::vector<GraphID>{"a"}));
  EXPECT_TRUE(hours.buckets[1].tasks.empty());
  EXPECT_EQ(hours.buckets[1].planned, 0);
  // A plan without length is counted but runs at no moment.
  Entry still = planned("z", "2025-03-01T10:30:00Z", "2025-03-01T10:30:00Z");
  const TimelineLoad zero = load({still}, span("2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z"));
  EXPECT_EQ(zero.buckets[0].planned, 1);
  EXPECT_EQ(zero.buckets[0].peak, 0);
}

TEST_F(LoadOfABuild, BoardsOverTheirOwnLimit) {
  ws.addBoard("b2");
  // Gives b2 a limit of 1, different from the 3 of the main board, so that the sum and the
  // comparison for each board can be told apart.
  ws.perform({GraphChange::nodePatched(GraphID("b2"), {{"_limits", JSONValue(JSONObject{{"active", JSONValue(1)}})}})});
  const DateInterval hour = span("2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z");
  std::vector<Entry> entries;
  for (const char* id : {"m1", "m2", "m3"}) entries.push_back(planned(id, "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z"));
  entries.push_back(planned("x", "2025-03-01T10:00:00Z", "2025-03-01T10:30:00Z", "b2"));
  entries.push_back(planned("y", "2025-03-01T10:30:00Z", "2025-03-01T11:00:00Z", "b2"));
  // A plan on a board that the workspace does not have: it gets no entry in the board limits and
  // adds nothing to their sum, but it still counts towards the planned number and the peak.
  entries.push_back(planned("outside", "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z", "elsewhere"));
  TimelineLoad result = load(entries, hour);
  EXPECT_EQ(result.boardLimits, (std::map<GraphID, std::int64_t>{{"b2", 1}, {"main", 3}}));
  EXPECT_EQ(result.limit, 4);  // the workspace sums its boards' limits
  ASSERT_EQ(result.buckets.size(), 1u);
  EXPECT_EQ(result.buckets[0].limit, 4);
  // The three plans on main, the one elsewhere, and either x or y, which only meet at 10:30. The
  // peak is above the total limit of 4, yet no board is listed below, because each board is
  // compared with its own limit and has to exceed it, not just reach it.
  EXPECT_EQ(result.buckets[0].peak, 5);
  EXPECT_TRUE(result.buckets[0].overBoards.empty());  // main's three meet its limit; b2's two follow each other

  // From 10:15 to 10:45 main now runs four plans against its limit of 3, and b2 runs z beside x
  // and then y, two against 1. The planned count is the six entries from before and these two.
  entries.push_back(planned("m4", "2025-03-01T10:15:00Z", "2025-03-01T10:45:00Z"));
  entries.push_back(planned("z", "2025-03-01T10:15:00Z", "2025-03-01T10:45:00Z", "b2"));
  result = load(entries, hour);
  EXPECT_EQ(result.buckets[0].overBoards, (std::vector<GraphID>{"b2", "main"}));
  EXPECT_EQ(result.buckets[0].planned, 8);

  // A scope that is one board has no board limits, whatever its plans.
  const TimelineLoad single = load(entries, hour, TimelineScale::day, Markup::mainBoard);
  EXPECT_TRUE(single.boardLimits.empty());
  EXPECT_TRUE(single.buckets[0].overBoards.empty());
  EXPECT_EQ(single.limit, 3);
}

// Calls the sweep directly with bare numbers as dates, with no workspace or buckets around it, so
// a wrong count here points at the sweep itself.
TEST(TimelinePeak, CountsTheMostPlansAtOneMoment) {
  struct Case {
    std::vector<std::pair<Date, Date>> spans;
    std::int64_t peak;
  };
  // Spans that have no length or end before they start must add nothing: {10, 0} beside {0, 10}
  // gives 1. In the last case the long span meets all the others, but {10, 20} is over when {20,
  // 30} begins, so the most at one moment is 3, at 25, and not 4.
  const Case cases[] = {
      {{}, 0},
      {{{0, 10}, {10, 20}}, 1},
      {{{0, 10}, {5, 20}, {9, 12}}, 3},
      {{{0, 0}, {5, 5}}, 0},
      {{{10, 0}, {0, 10}}, 1},
      {{{0, 100}, {10, 20}, {20, 30}, {25, 26}}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(TimelineBuilder::peak(c.spans), c.peak);
}

}  // namespace
}  // namespace ovra
