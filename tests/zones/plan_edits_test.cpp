// Calendar plan edits: moves of plans and event times as at most one patch,
// written as whole-second UTC texts ending in "Z".
#include "zones/plan_edits.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::relation;
using testing::taskID;
using testing::ZoneWorkspace;

// The tests write other moments as offsets from this one in seconds: + 1800 is 09:30 and + 7200 is
// 11:00.
constexpr Date kNine = 1'709'542'800;  // 2024-03-04T09:00:00Z
const GraphID kEvent("event-1");
const GraphID kProject("project-1");

// Holds a workspace with one event that has no times yet and one project that already has a plan
// start. Tests add tasks as they need them.
class PlanEditsTest : public ::testing::Test {
 protected:
  // The event hangs on the board like a task, and the project hangs on the space. The project's
  // plan start lets the tests show that unplan clears it while the moving functions leave it
  // alone.
  PlanEditsTest() {
    ws.perform({GraphChange::nodeCreated(kEvent, Meta::typeID("event"),
                                         JSONObject{{"title", "Dentist"}, {"stage", "queue"}}),
                GraphChange::edgeCreated(GraphID("e:event"), relation("board", "tasks", "event"), GraphID("main"),
                                         kEvent, {}),
                GraphChange::nodeCreated(kProject, Meta::typeID("project"),
                                         JSONObject{{"title", "House"}, {"status", "active"},
                                                    {"_planStart", "2024-03-04T09:00:00Z"}}),
                GraphChange::edgeCreated(GraphID("e:project"), relation("space", "projects", "project"),
                                         GraphID("space:main"), kProject, {})});
  }
  // A task with the given plan values.
  GraphID task(JSONObject plan) {
    // Counting up first gives each task of a test its own id, so tasks from earlier table rows
    // stay in the workspace without clashing.
    GraphID id = taskID(++tasks_);
    ws.addTask(id, std::move(plan));
    return id;
  }

  ZoneWorkspace ws;

 private:
  int tasks_ = 0;
};

// The values of the one patch of `changes` on `id`; absent when there is none.
std::optional<JSONObject> patched(const std::vector<GraphChange>& changes, const GraphID& id) {
  // An empty list returns before the id is looked at, which is why calls that expect no patch may
  // pass an empty GraphID.
  if (changes.empty()) return std::nullopt;
  EXPECT_EQ(changes.size(), 1u);
  // A change of another kind gives a null pointer here. The expectation below records the failure,
  // and the result is then absent instead of a null being read.
  const auto* patch = changes[0].as<GraphChange::NodePatched>();
  EXPECT_TRUE(patch && patch->id == id && !patch->note);
  return patch ? std::optional<JSONObject>(patch->values) : std::nullopt;
}

JSONObject plan(const char* start, const char* end) { return JSONObject{{"_planStart", start}, {"_planEnd", end}}; }

TEST_F(PlanEditsTest, ScheduleAtKeepsTheLengthAndTheOneSecondRule) {
  struct Case {
    JSONObject stored;
    Date at;
    std::optional<JSONObject> written;
  };
  // A missing start, or an end that is not after it, gives a length of one hour; otherwise the
  // stored length is kept, as with 90 minutes in the fifth row. A target less than one second from
  // the stored start writes nothing. That distance uses the exact moment: kNine - 0.999 would be a
  // full second away once cut to 08:59:59.
  const Case cases[] = {
      {{}, kNine, plan("2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z")},
      {{{"_planEnd", "2024-03-04T12:00:00Z"}}, kNine, plan("2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z")},
      {plan("2024-03-01T08:00:00Z", "2024-03-01T08:00:00Z"), kNine, plan("2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z")},
      {plan("2024-03-01T08:00:00Z", "2024-03-01T07:00:00Z"), kNine, plan("2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z")},
      {plan("2024-03-01T08:00:00Z", "2024-03-01T09:30:00Z"), kNine, plan("2024-03-04T09:00:00Z", "2024-03-04T10:30:00Z")},
      {plan("2024-03-04T09:00:00Z", "2024-03-04T09:30:00Z"), kNine + 0.5, std::nullopt},
      {plan("2024-03-04T09:00:00Z", "2024-03-04T09:30:00Z"), kNine - 0.999, std::nullopt},
      {plan("2024-03-04T09:00:00Z", "2024-03-04T09:30:00Z"), kNine + 1, plan("2024-03-04T09:00:01Z", "2024-03-04T09:30:01Z")},
      {plan("2024-03-04T09:00:00.500Z", "2024-03-04T09:30:00Z"), kNine + 1.7,
       plan("2024-03-04T09:00:01Z", "2024-03-04T09:30:01Z")},
      {plan("2024-03-04", "2024-03-05"), kNine, plan("2024-03-04T09:00:00Z", "2024-03-05T09:00:00Z")},
  };
  for (const Case& c : cases) {
    const GraphID id = task(c.stored);
    // With a start at 09:00:00.5 the length is 1799.5 seconds, so a move to kNine + 1.7 ends at
    // kNine + 1801.2. Both texts lose their fractions when written: 09:00:01 and 09:30:01.
    EXPECT_EQ(patched(schedule(ws.view(), id, c.at), id), c.written) << JSONValue(c.stored).serialized();
  }
}

TEST_F(PlanEditsTest, ScheduleOnADayKeepsTheTimeOfDayInTheCalendar) {
  const Calendar berlin(*TimeZone::named("Europe/Berlin"));
  const Date friday = 1'709'895'600;  // 2024-03-08 12:00 in Berlin
  // Without a stored time of day the plan starts at 10:00 in the calendar. The noon in the given
  // moment is ignored, as it just picks the day.
  const GraphID bare = task({});
  EXPECT_EQ(patched(schedule(ws.view(), bare, friday, berlin), bare),
            plan("2024-03-08T09:00:00Z", "2024-03-08T10:00:00Z"));  // 10:00 to 11:00 in Berlin
  // Berlin is one hour ahead of UTC on both days, so 14:30 stays 13:30 in UTC, and the 90 minutes
  // are kept.
  const GraphID afternoon = task(plan("2024-03-04T13:30:00Z", "2024-03-04T15:00:00Z"));  // 14:30 to 16:00
  EXPECT_EQ(patched(schedule(ws.view(), afternoon, friday, berlin), afternoon),
            plan("2024-03-08T13:30:00Z", "2024-03-08T15:00:00Z"));
}

TEST_F(PlanEditsTest, EventsMoveThroughTheirOwnKeys) {
  // An all-day event (stored unchecked: the schema asks for a date-time)
  // moved to a moment becomes a timed event.
  const OvraGraph allDay(ws.applied(GraphChange::nodePatched(kEvent, JSONObject{{"startAt", "2024-03-05"}}), ws.now() + 60));
  // The stored all-day start has no end, so the one-hour length applies and both keys are written.
  EXPECT_EQ(patched(schedule(allDay, kEvent, kNine), kEvent),
            (JSONObject{{"startAt", "2024-03-04T09:00:00Z"}, {"endAt", "2024-03-04T10:00:00Z"}}));
  ws.patch(kEvent, JSONObject{{"startAt", "2024-03-04T09:00:00Z"}, {"endAt", "2024-03-04T10:00:00Z"}});
  // Only the end key appears in the patch, as the start does not change.
  EXPECT_EQ(patched(setEnd(ws.view(), kEvent, kNine + 7200), kEvent),
            (JSONObject{{"endAt", "2024-03-04T11:00:00Z"}}));
  const Node node = *ws.graph().node(kEvent);
  // The edit functions return changes without applying them, so the span still ends at 10:00, not
  // at the 11:00 asked for above.
  EXPECT_EQ(span(ws.view(), node), (PlanSpan{kNine, kNine + 3600}));
}

TEST_F(PlanEditsTest, SetStartKeepsTheEnd) {
  const GraphID planned = task(plan("2024-03-04T09:00:00Z", "2024-03-04T11:00:00Z"));
  // The end is left out of the patch because it stays at 11:00; the plan gets shorter instead of
  // moving.
  EXPECT_EQ(patched(setStart(ws.view(), planned, kNine + 1800), planned),
            (JSONObject{{"_planStart", "2024-03-04T09:30:00Z"}}));
  EXPECT_FALSE(patched(setStart(ws.view(), planned, kNine + 7200), planned));  // at the end
  EXPECT_FALSE(patched(setStart(ws.view(), planned, kNine + 9000), planned));  // after it
  // The rule of one second holds here too: 0.4 seconds is no move.
  EXPECT_FALSE(patched(setStart(ws.view(), planned, kNine + 0.4), planned));

  // Without a usable end: the end becomes an hour after the old start.
  const GraphID early = task(plan("2024-03-04T09:00:00Z", "2024-03-04T08:00:00Z"));
  // The new end counts from the old start, not the new one: 09:00 plus an hour is 10:00, while the
  // start goes back to 08:30.
  EXPECT_EQ(patched(setStart(ws.view(), early, kNine - 1800), early),
            plan("2024-03-04T08:30:00Z", "2024-03-04T10:00:00Z"));
  const GraphID open = task({{"_planStart", "2024-03-04T09:00:00Z"}});
  EXPECT_EQ(patched(setStart(ws.view(), open, kNine + 600), open),
            plan("2024-03-04T09:10:00Z", "2024-03-04T10:00:00Z"));
  // An end alone gives no old start to count from, so nothing is written. The task is made inside
  // the call, so its id is not at hand for the check.
  EXPECT_FALSE(patched(setStart(ws.view(), task({{"_planEnd", "2024-03-04T09:00:00Z"}}), kNine), GraphID()));
}

TEST_F(PlanEditsTest, SetEndNeedsAStartBeforeIt) {
  const GraphID planned = task(plan("2024-03-04T09:00:00Z", "2024-03-04T11:00:00Z"));
  // An end at the start would leave a plan of no length, so it is refused just like an earlier
  // one.
  EXPECT_FALSE(patched(setEnd(ws.view(), planned, kNine), planned));
  EXPECT_FALSE(patched(setEnd(ws.view(), planned, kNine - 60), planned));
  EXPECT_EQ(patched(setEnd(ws.view(), planned, kNine + 7200), planned),
            (JSONObject{{"_planEnd", "2024-03-04T11:00:00Z"}}));  // equal to the stored end: still written
  // A task without a start cannot take an end.
  EXPECT_FALSE(patched(setEnd(ws.view(), task({}), kNine), GraphID()));
}

TEST_F(PlanEditsTest, UnplanClearsAPlanStartWhateverTheRole) {
  const JSONObject cleared{{"_planStart", nullptr}, {"_planEnd", nullptr}};
  // The presence of the start key decides. An end alone is left in place, while a start stored as
  // null still counts and both keys are cleared.
  const GraphID endOnly = task({{"_planEnd", "2024-03-04T09:00:00Z"}});
  EXPECT_FALSE(patched(unplan(ws.view(), endOnly), endOnly));
  const GraphID nullStart = task({{"_planStart", nullptr}});
  EXPECT_EQ(patched(unplan(ws.view(), nullStart), nullStart), cleared);
  EXPECT_FALSE(patched(unplan(ws.view(), kEvent), kEvent));
  // Unlike schedule, setStart and setEnd, unplan also works on a project.
  EXPECT_EQ(patched(unplan(ws.view(), kProject), kProject), cleared);
  EXPECT_FALSE(patched(unplan(ws.view(), GraphID("nowhere")), GraphID()));
}

TEST_F(PlanEditsTest, NodesThatAreNoTasksAndUnwritableMomentsAreNeverMoved) {
  const Calendar utc(TimeZone::utc());
  const GraphID planned = task(plan("2024-03-04T09:00:00Z", "2024-03-04T11:00:00Z"));
  // The moments would be acceptable for the project's 09:00 start: the new start is earlier and
  // the new end is later. So the refusal must come from the node itself, not from the order of the
  // times.
  for (const GraphID& id : {kProject, GraphID("nowhere"), GraphID("main")}) {
    EXPECT_TRUE(schedule(ws.view(), id, kNine + 3600).empty()) << id;
    EXPECT_TRUE(schedule(ws.view(), id, kNine + 86400, utc).empty()) << id;
    EXPECT_TRUE(setStart(ws.view(), id, kNine - 3600).empty()) << id;
    EXPECT_TRUE(setEnd(ws.view(), id, kNine + 86400).empty()) << id;
  }
  // NaN and infinity are no moments, and 1e15 seconds lies millions of years ahead, beyond a
  // four-digit year.
  for (Date bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e15}) {
    EXPECT_TRUE(schedule(ws.view(), planned, bad).empty()) << bad;
    EXPECT_TRUE(schedule(ws.view(), planned, bad, utc).empty()) << bad;
    EXPECT_TRUE(setEnd(ws.view(), planned, bad).empty()) << bad;
    // The sign is turned so that infinity and 1e15 fall before the stored end; otherwise the check
    // for a start past the end could refuse them first.
    EXPECT_TRUE(setStart(ws.view(), planned, -bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace ovra
