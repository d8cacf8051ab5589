// Free time of an occurrence and slot suggestions for open instances, placed
// one after another around busy time.
#include "zones/zone_suggestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "model/ovra_graph.h"
#include "model/task_date.h"
#include "moments.h"
#include "zone_fixture.h"
#include "zones/zone_binding.h"
#include "zones/zone_facts.h"
#include "zones/zone_occurrence_sequence.h"

namespace ovra {
namespace {

using test::moment;
using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;

const GraphID W = windowID(1);

Date at(double hour) { return moment("2024-05-14T00:00:00Z") + hour * 3600; }
DateInterval hours(double from, double to) { return DateInterval{at(from), at(to) - at(from)}; }

class ZoneSuggestionsTest : public ::testing::Test {
 protected:
  ZoneSuggestionsTest() { ws.addWindow(W, "09:00", "11:00"); }
  void bound(int n, std::int64_t minutes) {
    ws.addTask(taskID(n));
    ws.perform(bindZone(ws.view(), taskID(n), W, minutes, ZoneRepeat::each, 1, at(0)));
  }
  void event(const char* id, double from, double to) {
    ws.perform({GraphChange::nodeCreated(GraphID(id), Meta::typeID("event"),
                                         JSONObject{{"title", "Meeting"},
                                                    {"stage", "queue"},
                                                    {"startAt", TaskDate::momentString(at(from))},
                                                    {"endAt", TaskDate::momentString(at(to))}})});
  }
  std::vector<std::pair<std::string, std::optional<DateInterval>>> suggested(Date now) const {
    std::vector<std::pair<std::string, std::optional<DateInterval>>> out;
    for (const ZoneSuggestion& s : zoneSuggestions(ws.view(), hours(0, 24), now, std::nullopt, cal)) {
      out.emplace_back(s.instance.task.rawValue().substr(30), s.slot);
    }
    return out;
  }
  ZoneOccurrence occurrence() const { return *ScheduleBook(ws.view(), std::nullopt).occurrence(W, at(0), cal); }

  Calendar cal = test::mondayCalendar();
  ZoneWorkspace ws;
};

TEST_F(ZoneSuggestionsTest, FreeTimeOfAnOccurrence) {
  EXPECT_EQ(freeTime(ws.view(), occurrence(), std::nullopt, cal), 7200);
  EXPECT_EQ(freeTime(ws.view(), occurrence(), at(10.5), cal), 1800);
  event("meeting", 8.5, 9.5);
  EXPECT_EQ(freeTime(ws.view(), occurrence(), at(7), cal), 5400);
  EXPECT_EQ(freeTime(ws.view(), occurrence(), at(11), cal), 0);
  EXPECT_EQ(busyIntervals(ws.view(), hours(9, 11), std::nullopt, cal), std::vector<DateInterval>{hours(8.5, 9.5)});
  EXPECT_TRUE(busyIntervals(ws.view(), hours(9, 11), GraphID("meeting"), cal).empty());
}

TEST_F(ZoneSuggestionsTest, LongerInstancesFirstThenBackToBack) {
  bound(1, 30);
  bound(2, 60);
  EXPECT_EQ(suggested(at(9.25)), (std::vector<std::pair<std::string, std::optional<DateInterval>>>{
                                     {"000002", hours(9.25, 10.25)}, {"000001", hours(10.25, 10.75)}}));
  // Busy time in between pushes both; when the longer one no longer fits,
  // the shorter one still finds its gap.
  event("meeting", 9.5, 10);
  EXPECT_EQ(suggested(at(9)), (std::vector<std::pair<std::string, std::optional<DateInterval>>>{
                                  {"000002", hours(10, 11)}, {"000001", hours(9, 9.5)}}));
  event("call", 10.25, 10.5);
  EXPECT_EQ(suggested(at(9)), (std::vector<std::pair<std::string, std::optional<DateInterval>>>{
                                  {"000002", std::nullopt}, {"000001", hours(9, 9.5)}}));
}

TEST_F(ZoneSuggestionsTest, PinnedAndOverInstances) {
  bound(1, 60);
  bound(2, 60);
  event("meeting", 13, 15);
  ws.perform(pinInstance(ws.view(), taskID(1), "2024-05-14", at(14), at(15), at(0), cal));
  // At 10:30 the pinned instance is still open until 15:00 and keeps its
  // stretch over the meeting; the other no longer fits its occurrence.
  EXPECT_EQ(suggested(at(10.5)), (std::vector<std::pair<std::string, std::optional<DateInterval>>>{
                                     {"000001", hours(14, 15)}, {"000002", std::nullopt}}));
  // Once the occurrence is over the unpinned instance is missed, not suggested.
  EXPECT_EQ(suggested(at(11)), (std::vector<std::pair<std::string, std::optional<DateInterval>>>{
                                   {"000001", hours(14, 15)}}));
}

TEST_F(ZoneSuggestionsTest, AnEndlessIntervalPlacesAHundredYearsAsTheDayBegins) {
  // One open instance per task and day for as many days as the capped walk
  // covers, placed in about n log n: the first day is placed as alone.
  bound(1, 30);
  bound(2, 60);
  event("meeting", 9.5, 10);
  const std::vector<ZoneSuggestion> day = zoneSuggestions(ws.view(), hours(0, 24), at(9), std::nullopt, cal);
  ASSERT_EQ(day.size(), 2u);
  const std::vector<ZoneSuggestion> endless = zoneSuggestions(
      ws.view(), DateInterval{at(0), std::numeric_limits<double>::infinity()}, at(9), std::nullopt, cal);
  ASSERT_EQ(endless.size(), 2 * static_cast<std::size_t>(ZoneOccurrenceSequence::dayLimit - 1));
  EXPECT_TRUE(std::equal(day.begin(), day.end(), endless.begin()));
  // Every later day is free: the longer instance first, the other after it.
  EXPECT_EQ(endless.back().slot, (DateInterval{endless.back().instance.occurrence.start() + 3600, 1800}));
}

}  // namespace
}  // namespace ovra
