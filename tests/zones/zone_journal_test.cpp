// The zone journal: which done and skipped instances are listed, at which
// time, and in which order.
#include "zones/zone_journal.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "model/ovra_graph.h"
#include "moments.h"
#include "zone_fixture.h"
#include "zones/zone_binding.h"
#include "zones/zone_facts.h"

namespace ovra {
namespace {

using test::moment;
using testing::taskID;
using testing::windowID;
using testing::ZoneWorkspace;

const GraphID T1 = taskID(1);
const GraphID T2 = taskID(2);
const GraphID W = windowID(1);

Date may(int day, int hour = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-05-%02dT%02d:00:00Z", day, hour);
  return moment(text);
}
std::string key(int day) { return "2024-05-" + std::to_string(day); }

TEST(ZoneJournalTest, DoneAndSkippedInstancesInTimeOrder) {
  const Calendar cal = test::mondayCalendar();
  ZoneWorkspace ws;
  ws.addWindow(W);
  ws.addTask(T1);
  ws.addTask(T2);
  for (const GraphID& t : {T1, T2}) ws.perform(bindZone(ws.view(), t, W, 60, ZoneRepeat::each, 1, may(13, 8)));
  const auto skippedWithoutTime = ZoneFact{ZoneFact::State::skipped, std::nullopt, std::nullopt, {}, {}};
  ws.perform(completeInstance(ws.view(), T1, key(14), may(13, 20)));  // before the interval
  ws.perform(pinInstance(ws.view(), T1, key(15), may(15, 14), may(15, 15), may(13), cal));
  ws.perform(completeInstance(ws.view(), T1, key(17), may(16, 11)));  // ahead of its day
  ws.perform(setZoneFact(ws.view(), T1, key(18), skippedWithoutTime));  // closes after now
  ws.perform(completeInstance(ws.view(), T1, key(16), may(16, 13)));  // after now
  ws.perform(setZoneFact(ws.view(), T2, key(14), skippedWithoutTime));
  ws.perform(skipInstance(ws.view(), T2, key(15), may(15, 15)));
  // A title that is not a text reads as "".
  const OvraGraph graph(ws.applied(GraphChange::nodePatched(T2, JSONObject{{"title", 5}}), ws.now() + 1));

  using Row = std::tuple<Date, GraphID, std::string, std::string, std::string>;
  std::vector<Row> rows;
  for (const ZoneJournalEntry& e : zoneJournal(graph, {may(14), 5 * 86400.0}, may(16, 12), std::nullopt, cal)) {
    const std::string kind = e.kind == ZoneJournalEntry::Kind::done()            ? "done"
                             : e.kind == ZoneJournalEntry::Kind::skipped(true) ? "skipped"
                                                                                : "missed";
    rows.emplace_back(e.at, e.task, e.key, kind, e.title);
    EXPECT_EQ(e.zoneTitle, "Window window-1");
    EXPECT_EQ(e.window, (DateInterval{may(std::stoi(e.key.substr(8)), 9), 3600}));
  }
  EXPECT_EQ(rows, (std::vector<Row>{
                      {may(14, 10), T2, key(14), "skipped", ""},
                      {may(15, 15), T1, key(15), "missed", "Task 000001"},
                      {may(15, 15), T2, key(15), "skipped", ""},
                      {may(16, 10), T2, key(16), "missed", ""},
                      {may(16, 11), T1, key(17), "done", "Task 000001"},
                  }));
}

TEST(ZoneJournalTest, AnEndlessIntervalListsWhatItsFirstWeekLists) {
  // Entries lie at or before now, so an infinite or absurdly far end adds
  // nothing to the week's entries; its walk stops at the cap.
  const Calendar cal = test::mondayCalendar();
  ZoneWorkspace ws;
  ws.addWindow(W);
  ws.addTask(T1);
  ws.perform(bindZone(ws.view(), T1, W, 60, ZoneRepeat::each, 1, may(13, 8)));
  ws.perform(completeInstance(ws.view(), T1, key(14), may(14, 9)));
  const Date now = may(16, 12);
  const std::vector<ZoneJournalEntry> week =
      zoneJournal(ws.view(), DateInterval{may(13), 7 * 86400.0}, now, std::nullopt, cal);
  ASSERT_EQ(week.size(), 4u);  // Monday, Wednesday, Thursday missed; Tuesday done
  EXPECT_EQ(zoneJournal(ws.view(), DateInterval{may(13), std::numeric_limits<double>::infinity()}, now,
                        std::nullopt, cal),
            week);
}

}  // namespace
}  // namespace ovra
