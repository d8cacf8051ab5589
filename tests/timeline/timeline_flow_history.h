// A main board with a known flow history for the forecast and build tests,
// all in UTC. The epoch begins at FlowWorkspace::start (2023-11-14 22:13:20);
// finished task i (1 ... finished) starts at 10:00 − i hours on day i after
// the epoch's day and is done at 10:00 that day, so every whole day of the
// sample window finishes one task (the daily samples are all 1 when
// `finished` is 10) and the cycle times are 1 ... `finished` hours. `now` is
// 12:00 on day 11. The tasks in progress and queued follow, made by the test.
#ifndef OVRA_TESTS_TIMELINE_TIMELINE_FLOW_HISTORY_H_
#define OVRA_TESTS_TIMELINE_TIMELINE_FLOW_HISTORY_H_

#include <optional>

#include "board/rhythm.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "timeline/timeline_query.h"
#include "timeline_workspace.h"

namespace ovra::timeline_test {

class FlowHistory : public TimelineWorkspace {
 public:
  static constexpr Date epochDay = 1699920000;  // 2023-11-14T00:00:00Z
  static constexpr double hour = 3600, day = 86400;
  static constexpr Date now = epochDay + 11 * day + 12 * hour;
  static constexpr Date today = epochDay + 11 * day;

  static GraphID finishedID(int i) { return testing::taskID(100 + i); }

  // With `twiceOn` (1 ... finished), one more task finishes at 11:00 that
  // day after an hour in progress.
  explicit FlowHistory(int finished = 10, int twiceOn = 0) {
    std::vector<GraphChange> made;
    for (int i = 1; i <= finished; ++i) {
      for (GraphChange& change : taskChanges(finishedID(i), {})) made.push_back(std::move(change));
    }
    if (twiceOn > 0) {
      for (GraphChange& change : taskChanges(finishedID(0), {})) made.push_back(std::move(change));
    }
    performAt(made, start);
    for (int i = 1; i <= finished; ++i) {
      const Date done = epochDay + i * day + 10 * hour;
      performAt({GraphChange::nodePatched(finishedID(i), {{"stage", JSONValue("active")}})}, done - i * hour);
      performAt({GraphChange::nodePatched(finishedID(i), {{"stage", JSONValue("done")}})}, done);
      if (i == twiceOn) {
        performAt({GraphChange::nodePatched(finishedID(0), {{"stage", JSONValue("active")}})}, done);
        performAt({GraphChange::nodePatched(finishedID(0), {{"stage", JSONValue("done")}})}, done + hour);
      }
    }
  }

  // A task made at `at` and moved to active there (its start).
  void addActive(const GraphID& id, Date at) {
    performAt(taskChanges(id, {}), at);
    performAt({GraphChange::nodePatched(id, {{"stage", JSONValue("active")}})}, at);
  }
  // A queued task, made after everything so far.
  void addQueued(const GraphID& id, JSONObject values = {}) { addTask(id, std::move(values)); }

  // A window from start to end ("HH:MM") every day, in a schedule of the
  // main space, budgeted to the main board.
  void addBudgetWindow(const GraphID& id, const char* from, const char* to) {
    const GraphID schedule("schedule-" + id.rawValue());
    perform({GraphChange::nodeCreated(schedule, Meta::typeID("schedule"), {{"title", JSONValue("Week")}}),
             GraphChange::edgeCreated(GraphID("e:" + schedule.rawValue()), relation("space", "schedules", "schedule"),
                                      Markup::mainSpace, schedule, {}),
             GraphChange::nodeCreated(id, Meta::typeID("zone"),
                                      {{"title", JSONValue("Focus")}, {"start", JSONValue(from)}, {"end", JSONValue(to)}}),
             GraphChange::edgeCreated(GraphID("e:" + id.rawValue()), relation("schedule", "zones", "zone"), schedule, id,
                                      {}),
             GraphChange::edgeCreated(GraphID("b:" + id.rawValue()), relation("zone", "budget", "board"), id,
                                      Markup::mainBoard, {})});
  }

  static Calendar utcCalendar() { return Calendar(TimeZone::utc()); }

  TimelineQuery query(const GraphID& scope = Markup::mainBoard, std::uint64_t seed = 7,
                      std::int64_t trials = 500) const {
    return TimelineQuery(scope, DateInterval{epochDay, 40 * day}, TimelineGrouping::board, std::nullopt,
                         TimelineScale::week, now, utcCalendar(), trials, seed, Rhythm::standard());
  }
};

}  // namespace ovra::timeline_test

#endif  // OVRA_TESTS_TIMELINE_TIMELINE_FLOW_HISTORY_H_
