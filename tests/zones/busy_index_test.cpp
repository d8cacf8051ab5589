// The busy index: what is busy (timed events, same-day plans of open tasks,
// pinned window facts), strict-overlap queries returning whole entries, and
// one cached index per calendar.
#include "zones/busy_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using testing::taskID;
using testing::ZoneWorkspace;
using Entry = BusyIndex::Entry;

constexpr Date kDay = 1'709'510'400;  // 2024-03-04T00:00:00Z
constexpr Date at(double hours) { return kDay + hours * 3600; }

const Calendar& utc() {
  static const Calendar calendar(TimeZone::utc());
  return calendar;
}

// The index of one node (created unchecked: stored forms the schema refuses
// are read too) in UTC.
std::vector<Entry> entriesOf(const char* type, JSONObject values) {
  static const ZoneWorkspace ws;
  Graph graph = ws.applied(GraphChange::nodeCreated(GraphID("n"), Meta::typeID(type), std::move(values)), ws.now() + 60);
  return BusyIndex(OvraGraph(graph), utc(), TimeZone::utc()).entries();
}

JSONValue fact(const char* state, const char* start, const char* end) {
  JSONObject object{{"state", state}};
  if (start != nullptr) object.set("start", start);
  if (end != nullptr) object.set("end", end);
  return JSONValue(std::move(object));
}

TEST(BusyIndexTest, WhatCountsAsBusy) {
  struct Case {
    const char* name;
    const char* type;
    JSONObject values;
    std::vector<Entry> entries;
  };
  const GraphID n("n");
  const Case cases[] = {
      {"timed event without an end", "event", {{"startAt", "2024-03-04T09:00:00Z"}}, {{at(9), at(10), n}}},
      {"end not after the start", "event", {{"startAt", "2024-03-04T09:00:00Z"}, {"endAt", "2024-03-04T09:00:00Z"}},
       {{at(9), at(10), n}}},
      {"end a bare day", "event", {{"startAt", "2024-03-04T09:00:00Z"}, {"endAt", "2024-03-05"}}, {{at(9), at(24), n}}},
      {"whole-day event", "event", {{"startAt", "2024-03-04"}, {"endAt", "2024-03-05"}}, {}},
      {"start with T that is no moment", "event", {{"startAt", "2024-03-04T9:00Z"}}, {}},
      {"done event, facts unread", "event",
       {{"startAt", "2024-03-04T09:00:00Z"}, {"stage", "done"},
        {"_zone@2024-03-04", fact("pinned", "2024-03-04T14:00:00Z", "2024-03-04T15:00:00Z")}},
       {{at(9), at(10), n}}},
      {"plan 23:00 to 01:00", "task", {{"_planStart", "2024-03-04T23:00:00Z"}, {"_planEnd", "2024-03-05T01:00:00Z"}}, {}},
      {"plan 22:00 to midnight", "task", {{"_planStart", "2024-03-04T22:00:00Z"}, {"_planEnd", "2024-03-05T00:00:00Z"}},
       {{at(22), at(24), n}}},
      {"plan at 23:30 without an end", "task", {{"_planStart", "2024-03-04T23:30:00Z"}}, {}},
      {"plan of bare days", "task", {{"_planStart", "2024-03-04"}, {"_planEnd", "2024-03-05"}}, {{at(0), at(24), n}}},
      {"plan of a bare day without an end", "task", {{"_planStart", "2024-03-04"}}, {{at(0), at(1), n}}},
      {"end without a start", "task", {{"_planEnd", "2024-03-04T10:00:00Z"}}, {}},
      {"done task: its pins only", "task",
       {{"stage", "done"}, {"_planStart", "2024-03-04T09:00:00Z"},
        {"_zone@2024-03-04", fact("pinned", "2024-03-04T14:00:00Z", "2024-03-04T15:30:00Z")}},
       {{at(14), at(15.5), n}}},
      {"plan first, then pins in value order", "task",
       {{"_zone@2024-03-05", fact("pinned", "2024-03-04T09:00:00Z", "2024-03-04T09:30:00Z")},
        {"_planStart", "2024-03-04T09:00:00Z"},
        {"_zone@2024-03-04", fact("pinned", "2024-03-04T08:00:00Z", "2024-03-04T08:30:00Z")}},
       {{at(8), at(8.5), n}, {at(9), at(10), n}, {at(9), at(9.5), n}}},
      {"facts that pin nothing", "task",
       {{"_zone@a", fact("pinned", "2024-03-04T14:00:00Z", nullptr)},
        {"_zone@b", fact("pinned", "2024-03-04T14:00:00Z", "2024-03-04T14:00:00Z")},
        {"_zone@c", fact("done", "2024-03-04T14:00:00Z", "2024-03-04T15:00:00Z")},
        {"_zone@d", fact("skipped", "2024-03-04T14:00:00Z", "2024-03-04T15:00:00Z")},
        {"_zone@e", fact("moved", "2024-03-04T14:00:00Z", "2024-03-04T15:00:00Z")},
        {"_zone@f", fact("Pinned", "2024-03-04T14:00:00Z", "2024-03-04T15:00:00Z")},
        {"_zone@g", JSONValue("pinned")},
        {"_zone@h", JSONObject{{"start", "2024-03-04T14:00:00Z"}, {"end", "2024-03-04T15:00:00Z"}}}},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(entriesOf(c.type, c.values), c.entries) << c.name;
}

class BusyQueryTest : public ::testing::Test {
 protected:
  BusyQueryTest() {
    plan(1, "2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z");
    plan(2, "2024-03-04T11:00:00Z", "2024-03-04T12:00:00Z");
    plan(3, "2024-03-04T09:30:00Z", "2024-03-04T10:01:00Z");
    plan(4, "2024-03-04T00:30:00Z", "2024-03-04T10:30:00Z");
    ws.addTask(taskID(5), {{"_zone@2024-03-04", fact("pinned", "2024-03-04T09:30:00Z", "2024-03-04T10:15:00Z")},
                           {"_planStart", "2024-03-04T10:15:00Z"}});
  }
  void plan(int n, const char* start, const char* end) {
    ws.addTask(taskID(n), {{"_planStart", start}, {"_planEnd", end}});
  }
  BusyIndex index() const { return BusyIndex(ws.view(), utc(), TimeZone::utc()); }

  ZoneWorkspace ws;
};

TEST_F(BusyQueryTest, StrictOverlapsComeBackWholeAndInOrder) {
  const BusyIndex busy = index();
  EXPECT_EQ(busy.longest(), 10 * 3600);
  const std::vector<DateInterval> found = busy.intervals({at(10), 3600});
  // Not 09:00-10:00 nor 11:00-12:00 (touching); the long plan found from far back.
  EXPECT_EQ(found, (std::vector<DateInterval>{{at(0.5), 10 * 3600},
                                              {at(9.5), 31 * 60},
                                              {at(9.5), 45 * 60},
                                              {at(10.25), 3600}}));
  EXPECT_EQ(busy.intervals({at(10), 3600}, taskID(5)),
            (std::vector<DateInterval>{{at(0.5), 10 * 3600}, {at(9.5), 31 * 60}}));
  EXPECT_TRUE(busy.intervals({at(12), 3600}).empty());
  EXPECT_TRUE(busy.intervals({at(13), -3600}).empty());
}

TEST_F(BusyQueryTest, EmptyGraphsAreNeverBusy) {
  const BusyIndex busy(OvraGraph(Graph()), utc(), TimeZone::utc());
  EXPECT_TRUE(busy.entries().empty());
  EXPECT_EQ(busy.longest(), 0);
  EXPECT_TRUE(busy.intervals({at(0), 86400}).empty());
}

TEST_F(BusyQueryTest, EachCalendarHasItsOwnIndexAndItsOwnDays) {
  const Calendar berlin(*TimeZone::named("Europe/Berlin"));
  // 23:00 to 01:00 UTC is 00:00 to 02:00 in Berlin: one day there, two here.
  plan(6, "2024-03-04T23:00:00Z", "2024-03-05T01:00:00Z");
  const DateInterval night{at(23), 7200};
  const OvraGraph view = ws.view();
  EXPECT_FALSE(BusyIndex::cached(view, utc(), TimeZone::utc()));
  EXPECT_TRUE(BusyIndex::of(view, utc(), TimeZone::utc()).intervals(night).empty());
  EXPECT_EQ(BusyIndex::of(view, berlin, TimeZone::utc()).intervals(night), std::vector<DateInterval>{night});
  ASSERT_TRUE(BusyIndex::cached(view, utc(), TimeZone::utc()));
  ASSERT_TRUE(BusyIndex::cached(view, berlin, TimeZone::utc()));
  EXPECT_EQ(BusyIndex::cached(view, berlin, TimeZone::utc())->entries(), BusyIndex(view, berlin, TimeZone::utc()).entries());
  // Bare days read in another zone are another index.
  EXPECT_FALSE(BusyIndex::cached(view, berlin, berlin.timeZone()));
  // A changed graph is a new revision.
  ws.patch(taskID(6), JSONObject{{"_planEnd", "2024-03-05T00:00:00Z"}});
  EXPECT_FALSE(BusyIndex::cached(ws.view(), utc(), TimeZone::utc()));
  EXPECT_EQ(BusyIndex::of(ws.view(), utc(), TimeZone::utc()).intervals(night), (std::vector<DateInterval>{{at(23), 3600}}));
}

}  // namespace
}  // namespace ovra
