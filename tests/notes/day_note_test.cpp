/*
 * Checks how notes are assigned to calendar days and how refiling one is planned. Each graph test
 * grows a graph with GraphBuilder, takes a view once the last change is applied, and passes it to
 * dayNotes or noteDayChanges with the Berlin calendar. The first returns notes with their day
 * worked out; the second returns the changes to make, which these tests compare but do not apply.
 */
#include "notes/day_note.h"

#include <gtest/gtest.h>

#include <limits>

#include "notes/notes_fixture.h"

namespace ovra {
namespace {

using fixture::GraphBuilder;
using C = GraphChange;

// Days in Berlin (UTC+1 in March 2024).
const Calendar kBerlin(*TimeZone::named("Europe/Berlin"));
constexpr Date kMarch4 = 1709506800;   // 2024-03-04T00:00+01:00
constexpr Date kMarch5 = kMarch4 + 86400;
constexpr Date kMarch6 = kMarch5 + 86400;

// Without a day the "_day" key is left out entirely, so a test can tell a missing key from one
// that holds an unusable value.
JSONObject text(const std::string& t, std::optional<JSONValue> day = {}) {
  JSONObject values{{"text", JSONValue(t)}};
  if (day) values.set("_day", *day);
  return values;
}

TEST(JournalDayChoice, NeverAFutureDay) {
  // Now is 15:00 on 5 March. No wish and a wish for 6 March both give the start of 5 March, while
  // 02:00 on 4 March is cut back to its midnight.
  const Date now = kMarch5 + 3600 * 15;
  EXPECT_EQ(JournalDayChoice::day(std::nullopt, now, kBerlin), kMarch5);
  EXPECT_EQ(JournalDayChoice::day(kMarch6 + 10, now, kBerlin), kMarch5);
  EXPECT_EQ(JournalDayChoice::day(kMarch4 + 7200, now, kBerlin), kMarch4);
}

TEST(DayNotes, ReadTheFiledDayAndListTheScopeOnce) {
  GraphBuilder builder;
  // Only "a" has a "_day" that moves it away from its creation day. The second edge from the board
  // to "b" must not list that note twice.
  builder.note("a", text("filed back", JSONValue("2024-03-04")), kMarch5 + 100)
      .note("b", text("own day", JSONValue("2024-03-05")), kMarch5 + 200)
      .note("c", text("number", JSONValue(3)), kMarch5 + 300)
      .note("d", text("unreadable", JSONValue("2024-02-30")), kMarch5 + 400)
      .note("e", text("early on the 4th"), kMarch4 + 10)
      .edge("b-twice", "rel:board.notes.note", "main", "b")
      .node("A", "audio", JSONObject{{"blob", fixture::blobRef().json()}})
      .attached("A", "e");
  const OvraGraph graph = builder.view();

  const std::vector<DayNote> all = dayNotes(graph, Markup::root, kBerlin);
  std::vector<std::string> order;
  for (const DayNote& n : all) order.push_back(n.id.rawValue());
  // Newest day first, newest created first within it.
  EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "b", "a", "e"}));
  EXPECT_EQ(all[3], (DayNote{GraphID("a"), "filed back", kMarch5 + 100, kMarch4, true, 0}));
  EXPECT_EQ(all[2].day, kMarch5);
  EXPECT_FALSE(all[2].isBackdated);
  EXPECT_FALSE(all[1].isBackdated);  // a number under "_day"
  EXPECT_EQ(all[0].day, kMarch5);    // no such day
  EXPECT_EQ(all[4].audioCount, 1u);

  std::vector<std::string> fourth;
  // Any moment of the day selects it, here 13:53:20. The order is the reverse of the full list:
  // "e" was created on 4 March, "a" a day later.
  for (const DayNote& n : dayNotes(graph, kMarch4 + 50000, Markup::root, kBerlin)) fourth.push_back(n.id.rawValue());
  EXPECT_EQ(fourth, (std::vector<std::string>{"e", "a"}));  // oldest created first
  EXPECT_TRUE(dayNotes(graph, kMarch6, GraphID("nothing"), kBerlin).empty());
}

TEST(DayNotes, FilingPlansTheDayKeyOrItsRemoval) {
  GraphBuilder builder;
  builder.note("plain", text("x"), kMarch5 + 100)
      .note("moved", text("y", JSONValue("2024-03-04")), kMarch5 + 100)
      .task("t1")
      .note("gone", text("z"), kMarch5)
      .apply(C::nodeRemoved(GraphID("gone")));
  const OvraGraph graph = builder.view();
  const auto dayPatch = [](const char* id, JSONValue value) {
    return std::vector<C>{C::nodePatched(GraphID(id), JSONObject{{"_day", std::move(value)}})};
  };

  // 22:13:20 on 5 March is still the creation day, so there is nothing to write.
  EXPECT_TRUE(noteDayChanges(graph, GraphID("plain"), kMarch5 + 80000, kBerlin).empty());
  EXPECT_EQ(noteDayChanges(graph, GraphID("plain"), kMarch6 + 5, kBerlin), dayPatch("plain", JSONValue("2024-03-06")));
  // Back to its creation day: the filing is removed, so the move takes effect.
  EXPECT_EQ(noteDayChanges(graph, GraphID("moved"), kMarch5, kBerlin), dayPatch("moved", JSONValue::null()));
  EXPECT_TRUE(noteDayChanges(graph, GraphID("moved"), kMarch4 + 9, kBerlin).empty());  // already there
  // A task, a removed note and an id that was never created all plan nothing.
  EXPECT_TRUE(noteDayChanges(graph, GraphID("t1"), kMarch6, kBerlin).empty());
  EXPECT_TRUE(noteDayChanges(graph, GraphID("gone"), kMarch6, kBerlin).empty());
  EXPECT_TRUE(noteDayChanges(graph, GraphID("unknown"), kMarch6, kBerlin).empty());
}

TEST(DayNotes, FilingUnderAMomentWithoutAReadableDayPlansNothing) {
  GraphBuilder builder;
  builder.note("plain", text("x"), kMarch5 + 100);
  const OvraGraph graph = builder.view();
  // A check for finite values alone is not enough: 1e300 and the largest double are finite too,
  // and must still plan nothing.
  const double inf = std::numeric_limits<double>::infinity();
  // 1e11 s before 1970 lies in the 13th century before year 1: its key would
  // be written with a sign the day reader drops, naming another day.
  for (const Date day : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300,
                         std::numeric_limits<double>::max(), -1e11}) {
    EXPECT_TRUE(noteDayChanges(graph, GraphID("plain"), day, kBerlin).empty()) << day;
  }
}

}  // namespace
}  // namespace ovra
