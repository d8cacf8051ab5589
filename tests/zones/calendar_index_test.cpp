// The calendar index: the all-time feed of a scope, queried with touching
// items included, and one cached index per revision and scope.
#include "zones/calendar_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"
#include "zones/calendar_feed.h"

namespace ovra {
namespace {

using testing::relation;
using testing::taskID;
using testing::ZoneWorkspace;

// All times in the fixture are read in UTC and lie on or just before this day.
constexpr Date kDay = 1'709'510'400;  // 2024-03-04T00:00:00Z
// Takes fractions of an hour, so at(10.25) is 10:15.
constexpr Date at(double hours) { return kDay + hours * 3600; }

// Seven items placed around the window from 10:00 to 11:00 on 4 March: some touch an edge, some
// reach across it, and two miss it narrowly, Short by a minute and Just after by a second.
// Changing a time here changes the expected lists below.
class CalendarIndexTest : public ::testing::Test {
 protected:
  CalendarIndexTest() {
    block("Before", "2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z");
    block("After", "2024-03-04T11:00:00Z", "2024-03-04T12:00:00Z");
    block("Across", "2024-03-04T08:00:00Z", "2024-03-04T10:30:00Z");
    block("Short", "2024-03-04T08:00:00Z", "2024-03-04T09:59:00Z");
    block("Long", "2024-03-01T10:00:00Z", "2024-03-04T10:15:00Z");
    event("At eleven", "2024-03-04T11:00:00Z");
    event("Just after", "2024-03-04T11:00:01Z");
  }
  // Tasks and events draw on one counter, so a test can add more items after the constructor
  // without reusing an id.
  void block(const char* title, const char* start, const char* end) {
    ws.addTask(taskID(++count_), {{"title", title}, {"_planStart", start}, {"_planEnd", end}});
  }
  // Stored without endAt, so for the index it is a single instant.
  void event(const char* title, const char* start) {
    GraphID id("event-" + std::to_string(++count_));
    ws.perform({GraphChange::nodeCreated(id, Meta::typeID("event"),
                                         JSONObject{{"title", title}, {"stage", "queue"}, {"startAt", start}}),
                GraphChange::edgeCreated(GraphID("e:" + id.rawValue()), relation("board", "tasks", "event"),
                                         GraphID("main"), id, {})});
  }
  static std::vector<std::string> titles(const std::vector<CalendarItem>& items) {
    std::vector<std::string> out;
    for (const CalendarItem& item : items) out.push_back(item.title);
    return out;
  }

  ZoneWorkspace ws;

 private:
  int count_ = 0;
};

TEST_F(CalendarIndexTest, KeepsTheWholeFeedAndTheLongestSpan) {
  const CalendarIndex index(ws.view(), GraphID("main"), TimeZone::utc());
  // The interval is a start and a length, so it runs from -1e11 to 1e11 seconds, over three
  // thousand years either side of 1970 and wide enough for each fixture item.
  EXPECT_EQ(index.items(), calendar(ws.view(), GraphID("main"), {-1e11, 2e11}, TimeZone::utc()));
  // Set by Long: from 1 March 10:00 to 4 March 10:15, three days and a quarter of an hour, or
  // 260,100 seconds.
  EXPECT_EQ(index.longest(), at(10.25) - (kDay - 3 * 86400 + 10 * 3600));

  // An unknown scope is not an error: the index is empty, its longest span is 0 and queries find
  // nothing.
  const CalendarIndex empty(ws.view(), GraphID("nowhere"), TimeZone::utc());
  EXPECT_TRUE(empty.items().empty());
  EXPECT_EQ(empty.longest(), 0);
  EXPECT_TRUE(empty.items(DateInterval{at(0), 86400}).empty());
}

TEST_F(CalendarIndexTest, TouchingItemsAreIncludedWholeInFeedOrder) {
  const CalendarIndex index(ws.view(), GraphID("main"), TimeZone::utc());
  // Both window ends are inclusive: Before ends at 10:00 sharp, After and At eleven start at 11:00
  // sharp, and all three are found. Long comes first because it began three days earlier.
  const std::vector<CalendarItem> found = index.items(DateInterval{at(10), 3600});
  EXPECT_EQ(titles(found), (std::vector<std::string>{"Long", "Across", "Before", "After", "At eleven"}));
  // Across reaches over the window's start and still keeps its own times; a query selects items
  // but does not clip them.
  EXPECT_EQ(found[1].start, at(8));
  EXPECT_EQ(found[1].end, at(10.5));
  // A quarter of a second inside After. At eleven is already past, although spanEnd would draw
  // such an event an hour long, and Just after has not begun.
  EXPECT_EQ(titles(index.items(DateInterval{at(11) + 0.5, 0.25})), (std::vector<std::string>{"After"}));
}

TEST_F(CalendarIndexTest, OneCachedIndexPerRevisionAndScope) {
  // One view serves all the lookups below, so they ask about the same revision and differ in scope
  // or zone alone.
  const OvraGraph view = ws.view();
  const char* scopes[] = {"main", "space:main", "workspace", "schedule-week", "nowhere"};
  for (const char* scope : scopes) CalendarIndex::of(view, GraphID(scope), TimeZone::utc());
  // Five scopes on one revision: the oldest is pushed out.
  EXPECT_FALSE(CalendarIndex::cached(view, GraphID("main"), TimeZone::utc()));
  // These four survive the fifth insertion, so the cache has room for four entries. cached only
  // looks up and does not build a missing index.
  for (const char* scope : {"space:main", "workspace", "schedule-week", "nowhere"}) {
    EXPECT_TRUE(CalendarIndex::cached(view, GraphID(scope), TimeZone::utc())) << scope;
  }
  // Compared with a freshly built index, to show that the entry belongs to this scope and not to a
  // neighbour.
  EXPECT_EQ(CalendarIndex::cached(view, GraphID("workspace"), TimeZone::utc())->items(),
            CalendarIndex(view, GraphID("workspace"), TimeZone::utc()).items());
  // Another reading zone or a changed graph is another entry.
  EXPECT_FALSE(CalendarIndex::cached(view, GraphID("workspace"), *TimeZone::named("Europe/Berlin")));
  // Adding a task changes the graph, so the lookup needs a new ws.view() to ask about the changed
  // state.
  block("Later", "2024-03-05T09:00:00Z", "2024-03-05T10:00:00Z");
  EXPECT_FALSE(CalendarIndex::cached(ws.view(), GraphID("workspace"), TimeZone::utc()));
}

}  // namespace
}  // namespace ovra
