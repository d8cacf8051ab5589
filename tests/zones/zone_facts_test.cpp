// Window facts: the stored form written and read, the pinned stretch, the
// facts of a task through the revision cache and the five planners.
#include "zones/zone_facts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "model/ovra_graph.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "zone_fixture.h"

namespace ovra {
namespace {

using testing::taskID;
using testing::ZoneWorkspace;
using State = ZoneFact::State;

const GraphID T = taskID(1);
const TimeZone& berlin() {
  static const TimeZone zone = *TimeZone::named("Europe/Berlin");
  return zone;
}
constexpr Date kAt = 1'709'542'800;  // 2024-03-04T09:00:00Z
constexpr char kAtText[] = "2024-03-04T09:00:00Z";

// The one patch's values (the planners plan at most one change).
JSONObject patchOf(const std::vector<GraphChange>& changes) {
  EXPECT_EQ(changes.size(), 1u);
  if (changes.empty() || !changes[0].as<GraphChange::NodePatched>()) return {};
  EXPECT_EQ(changes[0].subject(), T);
  EXPECT_FALSE(changes[0].as<GraphChange::NodePatched>()->note);
  return changes[0].as<GraphChange::NodePatched>()->values;
}

TEST(ZoneFactTest, WritesPresentFieldsOnlyInTheirOrder) {
  EXPECT_EQ(ZoneFact({State::done, kAt + 0.9, {}, {}, {}}).json().serialized(),
            R"({"state":"done","at":"2024-03-04T09:00:00Z"})");
  EXPECT_EQ(ZoneFact({State::pinned, kAt, "2024-03-05", 1'709'674'200, 1'709'681'400}).json().serialized(),
            R"({"state":"pinned","at":"2024-03-04T09:00:00Z","day":"2024-03-05",)"
            R"("start":"2024-03-05T21:30:00Z","end":"2024-03-05T23:30:00Z"})");
  EXPECT_EQ(ZoneFact({State::skipped, {}, {}, {}, {}}).json().serialized(), R"({"state":"skipped"})");
}

TEST(ZoneFactTest, ReadsStatesStrictlyAndTimesLeniently) {
  struct Case {
    const char* json;
    std::optional<ZoneFact> fact;
  };
  const Case cases[] = {
      {R"({"state":"Done","at":"2024-03-04T09:00:00Z"})", std::nullopt},
      {R"({"state":3})", std::nullopt},
      {R"({"at":"2024-03-04T09:00:00Z"})", std::nullopt},
      {R"("done")", std::nullopt},
      {R"(["done"])", std::nullopt},
      {R"({"state":"skipped","at":5})", ZoneFact{State::skipped, {}, {}, {}, {}}},
      {R"({"state":"done","at":"2024-03-04T09:00:00.250Z","extra":1})", ZoneFact{State::done, kAt + 0.25, {}, {}, {}}},
      {R"({"state":"done","at":"2024-03-05"})", ZoneFact{State::done, 1'709'593'200, {}, {}, {}}},
      {R"({"state":"done","at":"March 5th"})", ZoneFact{State::done, {}, {}, {}, {}}},
      {R"({"state":"moved","day":"someday","at":"2024-03-04T10:00:00+01:00"})",
       ZoneFact{State::moved, kAt, "someday", {}, {}}},
      {R"({"state":"moved","day":20240305})", ZoneFact{State::moved, {}, {}, {}, {}}},
      {R"({"state":"pinned","start":"2024-03-05T21:30:00Z","end":"2024-03-05T23:30:00Z","day":"2024-03-05"})",
       ZoneFact{State::pinned, {}, "2024-03-05", 1'709'674'200, 1'709'681'400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneFact::fromJSON(JSONValue::parse(c.json), berlin()), c.fact) << c.json;
  }
}

TEST(ZoneFactTest, PinnedStretchOfPinnedAndDoneFactsOnly) {
  const DateInterval stretch{1000, 600};
  EXPECT_EQ(ZoneFact({State::pinned, {}, {}, 1000, 1600}).pinned(), stretch);
  EXPECT_EQ(ZoneFact({State::done, {}, {}, 1000, 1600}).pinned(), stretch);
  EXPECT_FALSE(ZoneFact({State::pinned, {}, {}, 1000, 1000}).pinned());
  EXPECT_FALSE(ZoneFact({State::pinned, {}, {}, 1000, {}}).pinned());
  EXPECT_FALSE(ZoneFact({State::moved, {}, {}, 1000, 1600}).pinned());
  EXPECT_FALSE(ZoneFact({State::skipped, {}, {}, 1000, 1600}).pinned());
}

class ZoneFactsTest : public ::testing::Test {
 protected:
  ZoneFactsTest() { ws.addTask(T); }
  ZoneFacts facts() const { return zoneFacts(ws.view(), T, berlin()); }
  void store(const char* key, JSONValue value) { ws.patch(T, JSONObject{{std::string("_zone@") + key, value}}); }

  ZoneWorkspace ws;
};

TEST_F(ZoneFactsTest, ReadsEveryReadableFactOfALiveTask) {
  store("2024-03-04", JSONValue::parse(R"({"state":"done","at":"2024-03-04T09:00:00Z"})"));
  store("2024-03-05", "done");
  store("2024-03-06", JSONValue::parse(R"(["done"])"));
  store("2024-03-07", nullptr);
  store("2024-03-08", JSONValue::parse(R"({"state":"Done"})"));
  store("not a day", JSONValue::parse(R"({"state":"skipped"})"));
  EXPECT_EQ(facts(), (ZoneFacts{{"2024-03-04", ZoneFact{State::done, kAt, {}, {}, {}}},
                                {"not a day", ZoneFact{State::skipped, {}, {}, {}, {}}}}));
  // The revision's map was stored at the first request and holds the task.
  std::optional<std::shared_ptr<ZoneFactMap>> map =
      zoneFactCache().cached(RevisionKey::of(ws.view(), berlin().identifier()));
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)->facts(T), facts());

  ws.perform({GraphChange::nodeRemoved(T)});
  EXPECT_TRUE(facts().empty());
  EXPECT_TRUE(zoneFacts(ws.view(), GraphID("nowhere"), berlin()).empty());
}

TEST_F(ZoneFactsTest, ANewRevisionSeesNewFactsAndAnOldGraphItsOwn) {
  const OvraGraph before = ws.view();
  EXPECT_TRUE(zoneFacts(before, T, berlin()).empty());
  ws.perform(skipInstance(ws.view(), T, "2024-03-04", kAt));
  EXPECT_EQ(facts(), (ZoneFacts{{"2024-03-04", ZoneFact{State::skipped, kAt, {}, {}, {}}}}));
  EXPECT_TRUE(zoneFacts(before, T, berlin()).empty());
}

TEST_F(ZoneFactsTest, SettingAndClearingOneFact) {
  EXPECT_EQ(patchOf(setZoneFact(ws.view(), T, "2024-03-04", std::nullopt)),
            (JSONObject{{"_zone@2024-03-04", nullptr}}));
  EXPECT_EQ(patchOf(setZoneFact(ws.view(), T, "2024-03-04", ZoneFact{State::done, kAt, {}, {}, {}})),
            (JSONObject{{"_zone@2024-03-04", JSONObject{{"state", "done"}, {"at", kAtText}}}}));
  ws.perform({GraphChange::nodeRemoved(T)});
  EXPECT_TRUE(setZoneFact(ws.view(), T, "2024-03-04", std::nullopt).empty());
  EXPECT_TRUE(completeInstance(ws.view(), T, "2024-03-04", kAt).empty());
}

TEST_F(ZoneFactsTest, CompletingKeepsThePlaceSkippingDropsIt) {
  const Calendar calendar(berlin());
  // Not yet recorded: exactly "state" and "at".
  EXPECT_EQ(patchOf(completeInstance(ws.view(), T, "2024-03-04", kAt)),
            (JSONObject{{"_zone@2024-03-04", JSONObject{{"state", "done"}, {"at", kAtText}}}}));

  // Moved to Friday 15:00: only that day is kept, and completing keeps it.
  ws.perform(moveInstance(ws.view(), T, "2024-03-04", 1'709'906'400, kAt - 60, calendar));
  EXPECT_EQ(*ws.graph().node(T)->values.get("_zone@2024-03-04"),
            JSONValue(JSONObject{{"state", "moved"}, {"at", "2024-03-04T08:59:00Z"}, {"day", "2024-03-08"}}));
  EXPECT_EQ(patchOf(completeInstance(ws.view(), T, "2024-03-04", kAt)),
            (JSONObject{{"_zone@2024-03-04",
                         JSONObject{{"state", "done"}, {"at", kAtText}, {"day", "2024-03-08"}}}}));

  // Pinned late in the evening past midnight: the day of the start, kept by done.
  EXPECT_TRUE(pinInstance(ws.view(), T, "2024-03-05", 1'709'674'200, 1'709'674'200, kAt, calendar).empty());
  EXPECT_TRUE(pinInstance(ws.view(), T, "2024-03-05", 1'709'674'200, 1'709'674'000, kAt, calendar).empty());
  ws.perform(pinInstance(ws.view(), T, "2024-03-05", 1'709'674'200, 1'709'681'400, kAt, calendar));
  const ZoneFact pinned{State::pinned, kAt, "2024-03-05", 1'709'674'200, 1'709'681'400};
  EXPECT_EQ(facts().at("2024-03-05"), pinned);
  ws.perform(completeInstance(ws.view(), T, "2024-03-05", kAt + 60));
  EXPECT_EQ(facts().at("2024-03-05"), (ZoneFact{State::done, kAt + 60, "2024-03-05", 1'709'674'200, 1'709'681'400}));

  // Skipping a moved or pinned instance sends it home: no day, start or end.
  for (const char* key : {"2024-03-04", "2024-03-05"}) {
    EXPECT_EQ(patchOf(skipInstance(ws.view(), T, key, kAt)),
              (JSONObject{{std::string("_zone@") + key, JSONObject{{"state", "skipped"}, {"at", kAtText}}}}));
  }
}

TEST_F(ZoneFactsTest, MomentsWithoutAReadableTextPlanNothing) {
  // Not finite, past 9999-12-31T23:59:59Z (253402300800 is the first moment
  // of the year 10000) or beyond any calendar: no planner writes such a
  // moment, as its text would not read back ("", "0000-...", "10000-...").
  const Calendar calendar(berlin());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const char* key = "2024-03-04";
  for (double bad : {nan, inf, -inf, 1e300, 253402300800.0, -62135596801.0}) {
    EXPECT_TRUE(completeInstance(ws.view(), T, key, bad).empty()) << bad;
    EXPECT_TRUE(skipInstance(ws.view(), T, key, bad).empty()) << bad;
    EXPECT_TRUE(moveInstance(ws.view(), T, key, bad, kAt, calendar).empty()) << bad;
    EXPECT_TRUE(moveInstance(ws.view(), T, key, kAt, bad, calendar).empty()) << bad;
    EXPECT_TRUE(pinInstance(ws.view(), T, key, kAt, bad, kAt, calendar).empty()) << bad;
    EXPECT_TRUE(pinInstance(ws.view(), T, key, -bad, kAt, kAt, calendar).empty()) << bad;
    EXPECT_TRUE(pinInstance(ws.view(), T, key, kAt, kAt + 60, bad, calendar).empty()) << bad;
    EXPECT_TRUE(setZoneFact(ws.view(), T, key, ZoneFact{State::done, bad, {}, {}, {}}).empty()) << bad;
  }
  // The last writable second still is written.
  EXPECT_EQ(patchOf(completeInstance(ws.view(), T, key, 253402300799.0)),
            (JSONObject{{"_zone@2024-03-04", JSONObject{{"state", "done"}, {"at", "9999-12-31T23:59:59Z"}}}}));
}

}  // namespace
}  // namespace ovra
