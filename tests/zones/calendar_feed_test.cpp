// The calendar feed: which dated things a scope shows, as what, in which
// order and colour; and the spaces of a scope.
#include "zones/calendar_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using testing::relation;
using testing::taskID;
using testing::ZoneWorkspace;
using Kind = CalendarItem::Kind;

constexpr Date kNine = 1'709'542'800;    // 2024-03-04T09:00:00Z
constexpr Date kTenThirty = 1'709'548'200;
constexpr Date kEleven = 1'709'550'000;
constexpr DateInterval kAllOf2023And2024{1'672'531'200, 1'735'689'600 - 1'672'531'200};

const GraphID A = taskID(1), B = taskID(2), C = taskID(3), D = taskID(4), F = taskID(6), G = taskID(7);
const GraphID kCall("event-call"), kStandup("event-standup"), kHouse("project-house"), kNote("note-1");

// One workspace with every kind of item (times read in UTC):
//  main (space:main, orange): A "Alpha" red, planned 09:00-10:30 with a
//  checkAt; B "Beta" planned at 09:00 without an end; C "Gamma" with only a
//  plan end, done twice; D "Delta" done once, now active; the done event
//  "Call" at 11:00 with a plan start; a note. space:main also holds the
//  project "House" due 2024-03-06 and the schedule (dated, never shown).
//  side (space:work, #112233): F "Alpha" planned at 09:00; the space holds
//  the event "Standup". bare (space:bare, no colour): G planned at 09:00.
class CalendarFeedTest : public ::testing::Test {
 protected:
  CalendarFeedTest() {
    ws.addBoard("side", "space:work");
    ws.addBoard("bare", "space:bare");
    ws.patch(GraphID("space:main"), JSONObject{{"color", "orange"}});
    ws.patch(GraphID("space:work"), JSONObject{{"color", "#112233"}});
    ws.patch(testing::scheduleID(), JSONObject{{"from", "2024-03-04"}});
    ws.addTask(A, {{"title", "Alpha"}, {"color", "red"}, {"checkAt", "2024-03-04T09:00:00Z"},
                   {"_planStart", "2024-03-04T09:00:00Z"}, {"_planEnd", "2024-03-04T10:30:00Z"}});
    ws.addTask(B, {{"title", "Beta"}, {"stage", "active"}, {"_planStart", "2024-03-04T09:00:00Z"}});
    ws.addTask(C, {{"title", "Gamma"}, {"_planEnd", "2024-03-04T09:00:00Z"}});
    ws.addTask(D, {{"title", "Delta"}});
    for (const char* stage : {"done", "active", "done"}) ws.patch(C, JSONObject{{"stage", stage}});
    lastDone = ws.last();
    ws.patch(D, JSONObject{{"stage", "done"}});
    ws.patch(D, JSONObject{{"stage", "active"}});
    ws.perform({GraphChange::nodeCreated(kNote, Meta::typeID("note"), JSONObject{{"text", "Went well"}}),
                GraphChange::edgeCreated(GraphID("e:note"), relation("board", "notes", "note"), GraphID("main"),
                                         kNote, {})});
    noteCreated = ws.last();
    ws.perform({event(kCall, "main", {{"title", "Call"}, {"stage", "done"}, {"startAt", "2024-03-04T11:00:00Z"},
                                      {"_planStart", "2024-03-04T08:00:00Z"}}),
                edge(kCall, "main", relation("board", "tasks", "event")),
                event(kStandup, "space:work", {{"title", "Standup"}, {"stage", "waiting"},
                                               {"startAt", "2024-03-05T09:00:00Z"}, {"endAt", "2024-03-05T09:15:00Z"}}),
                GraphChange::nodeCreated(kHouse, Meta::typeID("project"),
                                         JSONObject{{"title", "House"}, {"status", "active"}, {"dueAt", "2024-03-06"}}),
                edge(kHouse, "space:main", relation("space", "projects", "project"))});
    ws.addTask(F, {{"title", "Alpha"}, {"_planStart", "2024-03-04T09:00:00Z"}}, "side");
    ws.addTask(G, {{"title", "Gamma"}, {"_planStart", "2024-03-04T09:00:00Z"}}, "bare");
    // No relation lets a space hold an event: only a journal written
    // elsewhere puts one there, so the edge is applied unchecked.
    graph = ws.applied(edge(kStandup, "space:work", relation("space", "projects", "project")), ws.now() + 60);
  }
  static GraphChange event(const GraphID& id, const char*, JSONObject values) {
    return GraphChange::nodeCreated(id, Meta::typeID("event"), std::move(values));
  }
  static GraphChange edge(const GraphID& id, const char* parent, const GraphID& type) {
    return GraphChange::edgeCreated(GraphID("e:" + id.rawValue()), type, GraphID(parent), id, {});
  }
  std::vector<CalendarItem> feed(const GraphID& scope, DateInterval in = kAllOf2023And2024) const {
    return calendar(OvraGraph(graph), scope, in, TimeZone::utc());
  }
  static std::vector<std::string> ids(const std::vector<CalendarItem>& items) {
    std::vector<std::string> out;
    for (const CalendarItem& item : items) out.push_back(item.id);
    return out;
  }
  static CalendarItem find(const std::vector<CalendarItem>& items, const std::string& id) {
    auto found = std::find_if(items.begin(), items.end(), [&](const CalendarItem& i) { return i.id == id; });
    return found != items.end() ? *found : CalendarItem{};
  }
  static std::string id(const GraphID& node, const char* suffix) { return node.rawValue() + "#" + suffix; }

  ZoneWorkspace ws;
  Graph graph;
  Date lastDone = 0;
  Date noteCreated = 0;
};

TEST_F(CalendarFeedTest, ABoardShowsItsTasksNotesAndItsSpacesChildrenInOrder) {
  const std::vector<CalendarItem> items = feed(GraphID("main"));
  EXPECT_EQ(ids(items), (std::vector<std::string>{id(C, "done"), id(kNote, "note"), id(A, "checkAt"), id(A, "plan"),
                                                  id(B, "plan"), id(kCall, "event"), id(kHouse, "dueAt")}));
  const GraphID main("space:main");
  auto made = [](std::string itemID, Kind kind, GraphID node, std::string title, Date start, std::optional<Date> end,
                 bool allDay, std::optional<std::string> field, std::optional<std::string> fieldTitle,
                 std::optional<GraphID> space, std::optional<Stage> stage, std::optional<std::string> color) {
    return CalendarItem{itemID, kind,  node,  title, start, end, allDay, field, fieldTitle,
                        space,  stage, color};
  };
  EXPECT_EQ(items[0], made(id(C, "done"), Kind::done, C, "Gamma", lastDone, {}, false, {}, {}, main, Stage::done,
                           "orange"));
  EXPECT_EQ(items[1], made(id(kNote, "note"), Kind::note, kNote, "Went well", noteCreated, {}, false, {}, {}, main,
                           {}, "orange"));
  EXPECT_EQ(items[2], made(id(A, "checkAt"), Kind::date, A, "Alpha", kNine, {}, false, "checkAt", {}, main,
                           Stage::queue, "red"));
  EXPECT_EQ(items[3], made(id(A, "plan"), Kind::block, A, "Alpha", kNine, kTenThirty, false, {}, {}, main,
                           Stage::queue, "red"));
  EXPECT_EQ(items[4], made(id(B, "plan"), Kind::block, B, "Beta", kNine, kNine + 3600, false, {}, {}, main,
                           Stage::active, "orange"));
  EXPECT_EQ(items[5], made(id(kCall, "event"), Kind::event, kCall, "Call", kEleven, {}, false, "startAt", {}, main,
                           Stage::done, "orange"));
  EXPECT_EQ(items[6], made(id(kHouse, "dueAt"), Kind::date, kHouse, "House", 1'709'683'200, {}, true, "dueAt", "Срок",
                           main, {}, "orange"));
  EXPECT_TRUE(items[5].isSpan());
  EXPECT_EQ(items[5].spanEnd(), kEleven + 3600);
  EXPECT_FALSE(items[6].isSpan());
}

TEST_F(CalendarFeedTest, TheWorkspaceCoversEveryBoardAndEverySpace) {
  const std::vector<CalendarItem> items = feed(GraphID("workspace"));
  EXPECT_EQ(ids(items), (std::vector<std::string>{id(C, "done"), id(kNote, "note"), id(A, "checkAt"), id(A, "plan"),
                                                  id(F, "plan"), id(B, "plan"), id(G, "plan"), id(kCall, "event"),
                                                  id(kStandup, "event"), id(kHouse, "dueAt")}));
  EXPECT_EQ(find(items, id(F, "plan")).color, "#112233");
  EXPECT_EQ(find(items, id(G, "plan")).color, std::nullopt);
  const CalendarItem standup = find(items, id(kStandup, "event"));
  EXPECT_EQ(standup.space, GraphID("space:work"));
  EXPECT_EQ(standup.stage, Stage::waiting);
  EXPECT_EQ(standup.end, 1'709'630'100);
  EXPECT_EQ(standup.color, "#112233");
}

TEST_F(CalendarFeedTest, AnyOtherScopeShowsTheBoardsBelowItAndItsOwnChildren) {
  // A space: its boards and its own children, with itself as their space.
  EXPECT_EQ(ids(feed(GraphID("space:work"))), (std::vector<std::string>{id(F, "plan"), id(kStandup, "event")}));
  EXPECT_TRUE(feed(GraphID("nowhere")).empty());
  EXPECT_TRUE(feed(A).empty());  // a task has no boards and no dated children
}

TEST_F(CalendarFeedTest, BothIntervalEndsAreInclusive) {
  // 10:30 to 11:00: A's block ends at the start, the endless Call starts at the end.
  EXPECT_EQ(ids(feed(GraphID("main"), {kTenThirty, kEleven - kTenThirty})),
            (std::vector<std::string>{id(A, "plan"), id(kCall, "event")}));
  EXPECT_EQ(ids(feed(GraphID("main"), {kTenThirty + 1, kEleven - kTenThirty - 2})), std::vector<std::string>{});
}

TEST_F(CalendarFeedTest, EventTimesAndDoubleContainment) {
  // Stored unchecked: an all-day start (the schema asks for a date-time) and
  // an end before the start; A also contained by the board "side".
  Graph changed = graph;
  changed.apply(GraphEvent(ws.now() + 120, GraphChange::nodePatched(kStandup, JSONObject{{"startAt", "2024-03-05"},
                                                                                    {"endAt", "2024-03-04"}})));
  changed.apply(GraphEvent(ws.now() + 180, GraphChange::edgeCreated(GraphID("m:side>A"), relation("board", "tasks", "task"),
                                                                  GraphID("side"), A, {})));
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  const std::vector<CalendarItem> items = calendar(OvraGraph(changed), GraphID("workspace"), kAllOf2023And2024, berlin);
  const CalendarItem standup = find(items, id(kStandup, "event"));
  EXPECT_TRUE(standup.allDay);
  EXPECT_EQ(standup.start, 1'709'593'200);  // 2024-03-05 00:00 in Berlin
  EXPECT_EQ(standup.end, std::nullopt);
  EXPECT_FALSE(standup.isSpan());
  const std::vector<std::string> all = ids(items);
  EXPECT_EQ(std::count(all.begin(), all.end(), id(A, "plan")), 2);
}

TEST(CalendarSpacesTest, SpacesOfAScope) {
  ZoneWorkspace ws;
  ws.addBoard("side", "space:work");
  ws.perform({GraphChange::nodeCreated(GraphID("loose"), Meta::typeID("board"), JSONObject{{"title", "Loose"}})});
  auto spaceIDs = [&](const char* scope) {
    std::vector<GraphID> out;
    for (const Node& node : spaces(ws.view(), GraphID(scope))) out.push_back(node.id);
    return out;
  };
  EXPECT_EQ(spaceIDs("workspace"), (std::vector<GraphID>{GraphID("space:main"), GraphID("space:work")}));
  EXPECT_EQ(spaceIDs("side"), std::vector<GraphID>{GraphID("space:work")});
  EXPECT_EQ(spaceIDs("loose"), std::vector<GraphID>{});
  EXPECT_EQ(spaceIDs("schedule-week"), std::vector<GraphID>{testing::scheduleID()});
  EXPECT_EQ(spaceIDs("nowhere"), std::vector<GraphID>{});
}

}  // namespace
}  // namespace ovra
