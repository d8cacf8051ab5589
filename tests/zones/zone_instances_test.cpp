// Window instances: the three repeat modes over one week of a daily
// 09:00-10:00 window, facts that move, pin or skip, and the listing of all
// bound tasks.
#include "zones/zone_instances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/ovra_graph.h"
#include "moments.h"
#include "zone_fixture.h"
#include "zones/instance_builder.h"
#include "zones/zone_binding.h"
#include "zones/zone_days.h"
#include "zones/zone_facts.h"
#include "zones/zone_occurrence_sequence.h"

namespace ovra {
namespace {

using test::moment;
using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;

const GraphID T = taskID(1);
const GraphID W = windowID(1);

// Monday 13 May 2024, weeks starting on Monday, in UTC.
Date may(int day, int hour = 0, int minute = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-05-%02dT%02d:%02d:00Z", day, hour, minute);
  return moment(text);
}
DateInterval between(Date a, Date b) { return DateInterval{a, b - a}; }
std::string key(int day) { return "2024-05-" + std::to_string(day); }

// An instance as "day:status" (status open, done, skipped or missed), and
// "@day" after it when it takes place on another day than its home.
std::string brief(const ZoneInstance& i) {
  std::string out = i.key.substr(8) + ":";
  switch (i.status.kind) {
    case ZoneInstance::Status::Kind::open: out += "open"; break;
    case ZoneInstance::Status::Kind::done: out += "done"; break;
    case ZoneInstance::Status::Kind::skipped: out += i.status.isExplicit ? "skipped" : "missed"; break;
  }
  if (i.occurrence.key != i.key) out += "@" + i.occurrence.key.substr(8);
  return out;
}
std::vector<std::string> briefs(const std::vector<ZoneInstance>& instances) {
  std::vector<std::string> out;
  for (const ZoneInstance& i : instances) out.push_back(brief(i));
  return out;
}

class ZoneInstancesTest : public ::testing::Test {
 protected:
  ZoneInstancesTest() {
    ws.addWindow(W);
    ws.addTask(T);
  }
  void bind(ZoneRepeat mode, std::int64_t times = 1, Date since = may(13, 8)) {
    ws.perform(bindZone(ws.view(), T, W, 60, mode, times, since));
  }
  std::vector<std::string> week(Date now, DateInterval in = between(may(13), may(20))) const {
    return briefs(zoneInstances(ws.view(), T, in, now, std::nullopt, cal));
  }

  Calendar cal = test::mondayCalendar();
  ZoneWorkspace ws;
};

TEST_F(ZoneInstancesTest, RepeatModesOverOneWeek) {
  using Facts = std::function<std::vector<GraphChange>(const OvraGraph&)>;
  const Facts none = [](const OvraGraph&) { return std::vector<GraphChange>{}; };
  const auto done = [](int day) {
    return Facts([day](const OvraGraph& g) { return completeInstance(g, T, key(day), may(day, 9, 50)); });
  };
  const auto skipped = [](int day) {
    return Facts([day](const OvraGraph& g) { return skipInstance(g, T, key(day), may(13, 7)); });
  };
  const struct {
    const char* name;
    ZoneRepeat mode;
    std::int64_t times;
    Date since;
    Date now;
    Facts facts;
    std::vector<std::string> expected;
  } cases[] = {
      {"once", ZoneRepeat::once, 1, may(13, 8), may(15, 12), none, {"13:missed", "14:missed", "15:missed", "16:open"}},
      {"once done", ZoneRepeat::once, 1, may(13, 8), may(15, 12), done(14), {"13:missed", "14:done"}},
      {"once skipped", ZoneRepeat::once, 1, may(13, 8), may(15, 12), skipped(16),
       {"13:missed", "14:missed", "15:missed", "16:skipped", "17:open"}},
      {"each", ZoneRepeat::each, 1, may(13, 8), may(15, 12), none,
       {"13:missed", "14:missed", "15:missed", "16:open", "17:open", "18:open", "19:open"}},
      {"each since", ZoneRepeat::each, 1, may(15, 9, 30), may(15, 12), none,
       {"15:missed", "16:open", "17:open", "18:open", "19:open"}},
      {"weekly 2", ZoneRepeat::weekly, 2, may(13, 8), may(15, 12), none, {"16:open", "17:open"}},
      {"weekly 2 done", ZoneRepeat::weekly, 2, may(13, 8), may(15, 12), done(13), {"13:done", "16:open"}},
      {"weekly 3 on Sunday", ZoneRepeat::weekly, 3, may(13, 8), may(19, 12), none,
       {"17:missed", "18:missed", "19:missed"}},
      {"weekly 1 skipped", ZoneRepeat::weekly, 1, may(13, 8), may(15, 12), skipped(14), {"14:skipped"}},
  };
  for (const auto& c : cases) {
    ZoneWorkspace fresh;
    fresh.addWindow(W);
    fresh.addTask(T);
    fresh.perform(bindZone(fresh.view(), T, W, 60, c.mode, c.times, c.since));
    fresh.perform(c.facts(fresh.view()));
    EXPECT_EQ(briefs(zoneInstances(fresh.view(), T, between(may(13), may(20)), c.now, std::nullopt, cal)),
              c.expected)
        << c.name;
  }
}

TEST_F(ZoneInstancesTest, MovedInstanceTakesPlaceOnItsNewDay) {
  for (ZoneRepeat mode : {ZoneRepeat::once, ZoneRepeat::each, ZoneRepeat::weekly}) {
    ZoneWorkspace fresh;
    fresh.addWindow(W);
    fresh.addTask(T);
    fresh.perform(bindZone(fresh.view(), T, W, 60, mode, 7, may(13, 8)));
    fresh.perform(moveInstance(fresh.view(), T, key(14), may(16, 15), may(13, 12), cal));
    const std::vector<ZoneInstance> all =
        zoneInstances(fresh.view(), between(may(13), may(20)), may(13, 12), std::nullopt, cal);
    const auto moved = std::find_if(all.begin(), all.end(), [](const ZoneInstance& i) { return i.key == key(14); });
    ASSERT_NE(moved, all.end()) << zone_repeat::rawValue(mode);
    EXPECT_EQ(moved->home.key, key(14));
    EXPECT_EQ(moved->occurrence.interval, between(may(16, 9), may(16, 10)));
    EXPECT_EQ(moved->movedTo, key(16));
    EXPECT_EQ(moved->deadline(), may(16, 10));
    EXPECT_TRUE(moved->isOpen());
    // Sorted by where they take place, ties by id: next to Thursday's own.
    if (mode != ZoneRepeat::once) {
      EXPECT_EQ(brief(moved[1]), "16:open");
    }
    // Completing it keeps it on Thursday.
    fresh.perform(completeInstance(fresh.view(), T, key(14), may(16, 9, 30)));
    EXPECT_EQ(briefs(zoneInstances(fresh.view(), T, between(may(14), may(15)), may(16, 12), std::nullopt, cal)),
              std::vector<std::string>{"14:done@16"});
  }
}

TEST_F(ZoneInstancesTest, AnIntervalOfTheNewDayAloneListsAMoveOnlyWhenItsHomeWasWalked) {
  bind(ZoneRepeat::each);
  ws.perform(moveInstance(ws.view(), T, key(14), may(16), may(13, 12), cal));
  EXPECT_EQ(week(may(13, 12), between(may(16), may(17))), std::vector<std::string>{"16:open"});
  ws.perform(bindZone(ws.view(), T, W, 60, ZoneRepeat::weekly, 7, may(13, 8)));
  EXPECT_EQ(week(may(13, 12), between(may(16), may(17))), (std::vector<std::string>{"14:open@16", "16:open"}));
}

TEST_F(ZoneInstancesTest, FactsThatDoNotMove) {
  ws.patch(W, JSONObject{{"weekdays", JSONValue::Array{"mon", "tue", "wed", "thu", "fri"}}});
  bind(ZoneRepeat::each);
  // To Saturday, where the window does not occur: it stays at home.
  ws.perform(moveInstance(ws.view(), T, key(13), may(18), may(13, 7), cal));
  // A skipped fact that names a day does not move.
  ws.perform(setZoneFact(ws.view(), T, key(14), ZoneFact{ZoneFact::State::skipped, may(13, 7), key(16), {}, {}}));
  // Pinned on its own day from 14:00 to 15:00.
  ws.perform(pinInstance(ws.view(), T, key(15), may(15, 14), may(15, 15), may(13, 7), cal));
  const std::vector<ZoneInstance> at1430 =
      zoneInstances(ws.view(), T, between(may(13), may(16)), may(15, 14, 30), std::nullopt, cal);
  EXPECT_EQ(briefs(at1430), (std::vector<std::string>{"13:missed", "14:skipped", "15:open"}));
  EXPECT_EQ(at1430[0].movedTo, key(18));
  EXPECT_EQ(at1430[2].occurrence.interval, between(may(15, 9), may(15, 10)));
  EXPECT_EQ(at1430[2].pinned, between(may(15, 14), may(15, 15)));
  EXPECT_EQ(week(may(15, 15), between(may(15), may(16))), std::vector<std::string>{"15:missed"});
  // A pin that ends before its occurrence does leaves the deadline at the occurrence's end.
  ws.perform(pinInstance(ws.view(), T, key(16), may(16, 8), may(16, 9, 30), may(13, 7), cal));
  EXPECT_EQ(zoneInstances(ws.view(), T, between(may(16), may(17)), may(13), std::nullopt, cal)[0].deadline(),
            may(16, 10));
}

TEST_F(ZoneInstancesTest, AWindowPastMidnightBelongsToTheWeekOfItsDay) {
  const GraphID night = windowID(2);
  ws.addWindow(night, "22:00", "06:00");
  ws.patch(night, JSONObject{{"weekdays", JSONValue::Array{"sun"}}});
  ws.perform(bindZone(ws.view(), T, night, 60, ZoneRepeat::weekly, 1, may(13, 8)));
  // Sunday 19 22:00 to Monday 20 06:00: listed for the week of the 13th only.
  EXPECT_EQ(week(may(13)), std::vector<std::string>{"19:open"});
  EXPECT_EQ(week(may(13), between(may(20), may(27))), std::vector<std::string>{"26:open"});
}

TEST_F(ZoneInstancesTest, UnknownWindowsLongAgoStartsAndTies) {
  const GraphID T2 = taskID(2);
  ws.addTask(T2);
  bind(ZoneRepeat::each);
  const ScheduleBook empty({}, {});
  EXPECT_TRUE(zoneInstances(ws.view(), T, between(may(13), may(20)), may(15), empty, cal).empty());
  EXPECT_TRUE(zoneInstances(ws.view(), between(may(13), may(20)), may(15), empty, cal).empty());
  // Two tasks at one occurrence come in the order of their ids.
  ws.perform(bindZone(ws.view(), T2, W, 30, ZoneRepeat::each, 1, may(13, 8)));
  std::vector<std::string> ids;
  for (const ZoneInstance& i : zoneInstances(ws.view(), between(may(14), may(15)), may(13), std::nullopt, cal)) {
    ids.push_back(i.id());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{T.rawValue() + "@2024-05-14", T2.rawValue() + "@2024-05-14"}));
  // A once binding begun more than 1000 daily occurrences ago and never
  // done ends its walk before this week.
  ws.perform(unbindZone(ws.view(), T2));
  ws.perform(bindZone(ws.view(), T2, W, 30, ZoneRepeat::once, 1, moment("2021-01-01T08:00:00Z")));
  EXPECT_TRUE(zoneInstances(ws.view(), T2, between(may(13), may(20)), may(15), std::nullopt, cal).empty());
  ws.perform(unbindZone(ws.view(), T2));
  ws.perform(bindZone(ws.view(), T2, W, 30, ZoneRepeat::once, 1, moment("2022-01-01T08:00:00Z")));
  EXPECT_FALSE(zoneInstances(ws.view(), T2, between(may(13), may(20)), may(15), std::nullopt, cal).empty());
}

TEST_F(ZoneInstancesTest, EndlessIntervalsGiveTheInstancesOfAHundredYears) {
  // At each occurrence of a daily window: an infinite or absurdly far end
  // gives one instance per day the capped walk covers, beginning as the week
  // does; an interval that opens long before the binding walks from its start.
  bind(ZoneRepeat::each);
  const Date now = may(15, 12);
  const std::vector<std::string> seven = week(now);
  ASSERT_EQ(seven.size(), 7u);
  const std::vector<std::string> endless =
      week(now, DateInterval{may(13), std::numeric_limits<double>::infinity()});
  ASSERT_EQ(endless.size(), static_cast<std::size_t>(ZoneOccurrenceSequence::dayLimit - 1));
  EXPECT_TRUE(std::equal(seven.begin(), seven.end(), endless.begin()));
  EXPECT_EQ(zoneInstances(ws.view(), DateInterval{may(13), 1e15}, now, std::nullopt, cal).size(), endless.size());
  EXPECT_EQ(week(now, between(moment("0001-01-01T00:00:00Z"), may(20))), seven);
}

TEST_F(ZoneInstancesTest, BuildersOfOneWindowShareItsDays) {
  // Two tasks bound to one window in every mode: the second builder reads
  // every day it walks from the first one's expansion, and the instances
  // are those each task has alone.
  const GraphID T2 = taskID(2);
  ws.addTask(T2);
  for (ZoneRepeat mode : {ZoneRepeat::once, ZoneRepeat::each, ZoneRepeat::weekly}) {
    const ScheduleBook book(ws.view(), std::nullopt);
    auto days = std::make_shared<ZoneDays>(book, ScheduleBook::ZoneSet{W}, cal);
    const ZoneBinding binding{W, 3600, mode, 2, may(13, 8)};
    const DateInterval fortnight = between(may(13), may(27));
    std::vector<std::vector<ZoneInstance>> shared;
    for (const GraphID& task : {T, T2}) {
      const InstanceBuilder alone{task, binding, {}, book, may(15, 12), cal};
      InstanceBuilder sharing = alone;
      sharing.days = days;
      shared.push_back(sharing.instances(fortnight));
      EXPECT_EQ(shared.back(), alone.instances(fortnight)) << zone_repeat::rawValue(mode);
    }
    const std::size_t expanded = days->size();
    EXPECT_GT(expanded, 0u);
    const InstanceBuilder third{taskID(3), binding, {}, book, may(15, 12), cal, days};
    third.instances(fortnight);
    EXPECT_EQ(days->size(), expanded) << zone_repeat::rawValue(mode);
  }
}

TEST_F(ZoneInstancesTest, TiesComeInTheOrderOfTheIdTexts) {
  // Tasks at one occurrence, named so that comparing the task ids alone, or
  // only their first bytes, or bytes as signed chars, would order them
  // otherwise: "ab!@" sorts before "ab@", the two "task-000..." differ past
  // the eighth byte, and "é" (bytes above 0x7F) sorts after every ASCII byte.
  const std::vector<std::string> names = {"task-0002", "ab", "\xC3\xA9t\xC3\xA9", "ab!", "task-0001", "Ab", "a"};
  ZoneWorkspace fresh;
  fresh.addWindow(W);
  for (const std::string& name : names) {
    const GraphID task(name);
    fresh.addTask(task, JSONObject{{"title", JSONValue(name)}});
    fresh.perform(bindZone(fresh.view(), task, W, 30, ZoneRepeat::each, 1, may(13, 8)));
  }
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(name + "@" + key(14));
  std::sort(expected.begin(), expected.end());  // text order of the whole id
  ASSERT_EQ(expected.front(), "Ab@" + key(14));
  ASSERT_EQ(expected[2], "ab!@" + key(14));
  std::vector<std::string> ids;
  for (const ZoneInstance& i : zoneInstances(fresh.view(), between(may(14), may(15)), may(13), std::nullopt, cal)) {
    ids.push_back(i.id());
  }
  EXPECT_EQ(ids, expected);
}

TEST_F(ZoneInstancesTest, ListingEveryTaskGivesEachTaskItsOwnInstances) {
  // Tasks in every mode on three windows (one past midnight, one on
  // weekdays), with facts that move, pin, skip and complete, over three
  // weeks: the listing of all tasks equals each task's own instances, asked
  // one task at a time, put together and sorted by start, ties by id.
  ZoneWorkspace fresh;
  const GraphID night = windowID(2);
  const GraphID weekdays = windowID(3);
  fresh.addWindow(W);
  fresh.addWindow(night, "22:00", "06:00");
  fresh.addWindow(weekdays, "09:00", "11:00");
  fresh.patch(weekdays, JSONObject{{"weekdays", JSONValue::Array{"mon", "tue", "wed", "thu", "fri"}}});
  const GraphID windows[] = {W, night, weekdays};
  const ZoneRepeat modes[] = {ZoneRepeat::once, ZoneRepeat::each, ZoneRepeat::weekly};
  std::vector<GraphID> tasks;
  for (int n = 1; n <= 12; ++n) {
    const GraphID task = taskID(n);
    tasks.push_back(task);
    fresh.addTask(task);
    fresh.perform(bindZone(fresh.view(), task, windows[n % 3], 30, modes[(n / 3) % 3], 1 + n % 4,
                           may(13 + n % 3, 8)));
  }
  fresh.perform(moveInstance(fresh.view(), tasks[0], key(14), may(22, 9), may(13, 7), cal));
  fresh.perform(moveInstance(fresh.view(), tasks[4], key(20), may(16, 9), may(13, 7), cal));
  fresh.perform(pinInstance(fresh.view(), tasks[5], key(15), may(15, 14), may(15, 15), may(13, 7), cal));
  fresh.perform(skipInstance(fresh.view(), tasks[6], key(21), may(13, 7)));
  fresh.perform(completeInstance(fresh.view(), tasks[7], key(16), may(16, 9, 30)));
  fresh.perform(completeInstance(fresh.view(), tasks[9], key(17), may(17, 9, 30)));
  const auto oneByOne = [&](const DateInterval& in, Date now) {
    std::vector<ZoneInstance> expected;
    for (const GraphID& task : zoneTasks(fresh.view())) {
      for (ZoneInstance& i : zoneInstances(fresh.view(), task, in, now, std::nullopt, cal)) {
        expected.push_back(std::move(i));
      }
    }
    std::stable_sort(expected.begin(), expected.end(), [](const ZoneInstance& a, const ZoneInstance& b) {
      if (a.occurrence.start() != b.occurrence.start()) return a.occurrence.start() < b.occurrence.start();
      return a.id() < b.id();
    });
    return expected;
  };
  for (const Date now : {may(13), may(21, 12), may(31)}) {
    for (const DateInterval& in : {between(may(13), may(20)), between(may(16, 9, 30), may(31)),
                                   between(may(19, 23), may(20, 1))}) {
      const std::vector<ZoneInstance> expected = oneByOne(in, now);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(zoneInstances(fresh.view(), in, now, std::nullopt, cal), expected);
    }
  }
  // Moments the calendar cannot place agree too.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    DateInterval in;
    Date now;
  } odd[] = {{between(may(13), may(20)), nan},
             {DateInterval{nan, 7 * 86400.0}, may(15)},
             {DateInterval{may(13), nan}, may(15)},
             {DateInterval{-inf, 1e9}, may(15)},
             {between(may(13), may(20)), -inf}};
  for (const auto& c : odd) {
    EXPECT_EQ(zoneInstances(fresh.view(), c.in, c.now, std::nullopt, cal), oneByOne(c.in, c.now));
  }
}

}  // namespace
}  // namespace ovra
