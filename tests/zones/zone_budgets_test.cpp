// Zone budgets: which windows budget a node, the daily share of usable
// working time they cover, running sums and days needed, and the spans of
// timed events.
#include "zones/zone_budgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "moments.h"
#include "platform/time_zone.h"
#include "zones/zone_occurrence_sequence.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using test::moment;
using testing::FlowWorkspace;
using testing::relation;
using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;
using ZoneSet = ZoneBudgets::ZoneSet;

// This project is the usual budget target below; kTask belongs to it.
const GraphID kProject("project-site");
const GraphID kTask = taskID(1);

// The day goes into the text without padding, so it needs two digits. The hour may be fractional:
// may(14, 10.5) is 10:30 UTC on May 14.
Date may(int day, double hour = 0) { return moment("2024-05-" + std::to_string(day) + "T00:00:00Z") + hour * 3600; }

class ZoneBudgetsTest : public ::testing::Test {
 protected:
  // Builds the chain that budgets follow: the project sits in space:main and the task in the
  // project, so a window budgeting either of them reaches the task.
  ZoneBudgetsTest() {
    ws.perform({GraphChange::nodeCreated(kProject, Meta::typeID("project"),
                                         JSONObject{{"title", "Site"}, {"status", "active"}}),
                GraphChange::edgeCreated(GraphID("e:project"), relation("space", "projects", "project"),
                                         GraphID("space:main"), kProject, {})});
    ws.addTask(kTask);
    ws.perform({GraphChange::edgeCreated(GraphID("e:task-project"), relation("task", "project", "project"), kTask,
                                         kProject, {})});
  }
  // A window budgeting the target.
  GraphID budgetWindow(int n, const char* start, const char* end, const GraphID& target, const char* targetType) {
    // targetType selects which budget relation the edge uses, so it must name the type of the
    // target node.
    ws.addWindow(windowID(n), start, end);
    ws.perform({GraphChange::edgeCreated(GraphID("e:budget-" + std::to_string(n)),
                                         relation("zone", "budget", targetType), windowID(n), target, {})});
    return windowID(n);
  }
  // An event stored as given (values unchecked).
  static void addEvent(Graph& graph, const char* id, JSONObject values) {
    // Overwrites a title given in the values. The event is then applied to the graph directly,
    // which lets tests store odd dates.
    values.set("title", "Event");
    graph.apply(GraphEvent(FlowWorkspace::start, GraphChange::nodeCreated(GraphID(id), Meta::typeID("event"),
                                                                          std::move(values))));
  }
  // Computes from the graph passed in, not from ws, so events added to a copy are counted. The
  // default Rhythm brings the working hours of 09:00-18:00 that the numbers below rely on.
  ZoneBudgets budgets(const Graph& graph) const { return ZoneBudgets(OvraGraph(graph), Rhythm{}, cal); }

  Calendar cal = test::mondayCalendar();
  ZoneWorkspace ws;
};

TEST_F(ZoneBudgetsTest, WindowsOfARelatedTarget) {
  ws.addWindow(windowID(9));  // no budget
  EXPECT_TRUE(budgets(ws.graph()).isEmpty());
  EXPECT_TRUE(budgets(ws.graph()).zonesFor(kTask).empty());
  const GraphID project = budgetWindow(1, "09:00", "10:00", kProject, "project");
  const GraphID board = budgetWindow(2, "10:00", "11:00", GraphID("main"), "board");
  const GraphID space = budgetWindow(3, "11:00", "12:00", GraphID("space:main"), "space");
  // A second board in another space, so that the first space's windows have a task they must not
  // reach.
  ws.addBoard("b2", "space:two");
  ws.addTask(taskID(2), {}, "b2");
  const ZoneBudgets b = budgets(ws.graph());
  EXPECT_FALSE(b.isEmpty());
  // The windows of the task's project, board and space are all collected.
  EXPECT_EQ(b.zonesFor(kTask), (ZoneSet{project, board, space}));
  EXPECT_EQ(b.zonesFor(taskID(2)), ZoneSet{});
  // The project itself is no target of its own: only its space is.
  EXPECT_EQ(b.zonesFor(kProject), ZoneSet{space});
  // zonesBudgeting looks at direct budget edges. The task has none of its own, although zonesFor
  // finds three windows for it.
  EXPECT_EQ(b.zonesBudgeting(kProject), std::vector<GraphID>{project});
  EXPECT_TRUE(b.zonesBudgeting(kTask).empty());
}

TEST_F(ZoneBudgetsTest, HalfCoverageNeedsTwiceTheDays) {
  // Working Hours 09:00-18:00; the window covers 09:00-13:30, half of them.
  const GraphID half = budgetWindow(1, "09:00", "13:30", kProject, "project");
  const ZoneBudgets b = budgets(ws.graph());
  // Starting at 15:00 does not shorten the first day: sums go by whole calendar days, so it still
  // adds 0.5. Entry i is the total after i days, with a leading 0.
  const std::vector<double> sums = b.cumulative(may(13, 15), 4, {half});
  EXPECT_EQ(sums, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  // Two full days of work are reached at index 4, the fourth half-covered day. Three are never
  // reached within these sums, so there is no answer.
  EXPECT_EQ(ZoneBudgets::stretch(2, sums), 4);
  EXPECT_EQ(ZoneBudgets::stretch(3, sums), std::nullopt);
  EXPECT_EQ(b.cumulative(may(13), 0, {half}), std::vector<double>{0});
  // With no windows to limit it, a day counts in full.
  EXPECT_EQ(b.cumulative(may(13), 3, {}), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(availableTime(ws.view(), kTask, {may(13), 86400}, Rhythm{}, cal), 4.5 * 3600);
  // The board has no budget here, so its whole nine working hours are available, against 4.5 for
  // the task.
  EXPECT_EQ(availableTime(ws.view(), GraphID("main"), {may(13), 86400}, Rhythm{}, cal), 9 * 3600);
}

TEST_F(ZoneBudgetsTest, SharesAgainstUsableWorkingTime) {
  const GraphID half = budgetWindow(1, "09:00", "13:30", kProject, "project");
  const GraphID evening = budgetWindow(2, "20:00", "22:00", kProject, "project");
  Graph graph = ws.graph();
  // The meeting takes an hour from both sides of the share: usable time falls from 9 to 8 hours
  // and the window's part from 4.5 to 3.5.
  addEvent(graph, "meeting", JSONObject{{"startAt", "2024-05-14T10:00:00Z"}, {"endAt", "2024-05-14T11:00:00Z"}});
  // This event covers the working hours completely, so nothing is left on May 15.
  addEvent(graph, "all-day", JSONObject{{"startAt", "2024-05-15T07:00:00Z"}, {"endAt", "2024-05-15T19:00:00Z"}});
  const ZoneBudgets b = budgets(graph);
  EXPECT_EQ(b.share(may(13, 12), {evening}), 0);  // outside Working Hours
  EXPECT_EQ(b.share(may(13, 12), {}), 1);
  EXPECT_DOUBLE_EQ(b.share(may(14, 12), {half}), 3.5 / 8);
  EXPECT_EQ(b.baseline({may(15), 86400}), 0);
  // With a baseline of zero the share is 0 instead of a division by zero.
  EXPECT_EQ(b.share(may(15), {half}), 0);
  // The interval is 10:30 to 12:30. The meeting blocks it until 11:00, which leaves 1.5 hours
  // inside the window.
  EXPECT_EQ(b.available({may(14, 10.5), 2 * 3600}, {half}), 1.5 * 3600);
}

TEST_F(ZoneBudgetsTest, EndlessIntervalsAndHugeCountsStopAtTheirCaps) {
  // Working Hours 09:00-18:00 and a window 09:00-13:30 every day, in UTC: an
  // endless interval measures the hundred years its walk covers (the day
  // before the start, then 36,524 days), and a huge count sums the first
  // cumulativeDayLimit days, as that count itself would.
  const GraphID half = budgetWindow(1, "09:00", "13:30", kProject, "project");
  const ZoneBudgets b = budgets(ws.graph());
  const double days = ZoneOccurrenceSequence::dayLimit - 1;
  EXPECT_EQ(b.baseline(DateInterval{may(13), 1e15}), days * 9 * 3600);
  EXPECT_EQ(availableTime(ws.view(), kTask, DateInterval{may(13), std::numeric_limits<double>::infinity()},
                          Rhythm{}, cal),
            days * 4.5 * 3600);
  const std::vector<double> most = b.cumulative(may(13), ZoneBudgets::cumulativeDayLimit, {half});
  // One more than the limit, because the sums start with the 0 for no days.
  ASSERT_EQ(most.size(), static_cast<std::size_t>(ZoneBudgets::cumulativeDayLimit) + 1);
  EXPECT_EQ(most.back(), ZoneBudgets::cumulativeDayLimit * 0.5);
  // The count has to be capped before it sizes anything; the largest 64-bit value must give the
  // same sums as the limit.
  EXPECT_EQ(b.cumulative(may(13), std::numeric_limits<std::int64_t>::max(), {half}), most);
  EXPECT_EQ(b.cumulative(may(13), 1000000000, {}).size(), most.size());
}

TEST_F(ZoneBudgetsTest, DaysNeededWithinTolerance) {
  // stretch gives the first index whose sum reaches n within a small tolerance. A shortfall of
  // 5e-10 passes and one of 2e-9 does not. In the last row the sum 2 first appears at index 3,
  // after a day that adds nothing. Zero or negative n needs no days, even with empty sums.
  const struct {
    std::int64_t n;
    std::vector<double> sums;
    std::optional<std::int64_t> days;
  } cases[] = {
      {0, {}, 0}, {-3, {0, 1}, 0}, {1, {}, std::nullopt}, {1, {0, 0.9999999995}, 1},
      {1, {0, 0.999999998}, std::nullopt}, {2, {0, 1, 1, 2, 3}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneBudgets::stretch(c.n, c.sums), c.days) << c.n;
}

TEST_F(ZoneBudgetsTest, EventSpans) {
  Graph graph = ws.graph();
  addEvent(graph, "day-only", JSONObject{{"startAt", "2024-05-02"}});
  addEvent(graph, "no-end", JSONObject{{"startAt", "2024-05-02T10:00:00Z"}});
  addEvent(graph, "end-first", JSONObject{{"startAt", "2024-05-02T10:00:00Z"}, {"endAt", "2024-05-02T09:00:00Z"}});
  addEvent(graph, "fraction", JSONObject{{"startAt", "2024-05-02T10:00:00.500Z"}, {"endAt", "2024-05-02T12:00:00Z"}});
  addEvent(graph, "end-day", JSONObject{{"startAt", "2024-05-02T10:00:00Z"}, {"endAt", "2024-05-03"}});
  addEvent(graph, "not-a-moment", JSONObject{{"startAt", "Today"}});
  // eventSpans takes no calendar, so an end given as a bare date is expected at the start of that
  // day in the current time zone.
  const Date endDay = Calendar(TimeZone::current()).startOfDay(moment("2024-05-03T12:00:00Z"));
  const Date ten = moment("2024-05-02T10:00:00Z");
  // Spans follow the order in which the events were added. A missing end, or one before the start,
  // gives an hour. The two events whose start is a bare date or no moment are left out.
  EXPECT_EQ(eventSpans(OvraGraph(graph)), (std::vector<DateInterval>{
                                              {ten, 3600},
                                              {ten, 3600},
                                              {ten + 0.5, 7199.5},
                                              {ten, endDay - ten},
                                          }));
}

}  // namespace
}  // namespace ovra
