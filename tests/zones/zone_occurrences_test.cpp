/*
 * Builds small schedule graphs and checks how a ScheduleBook turns them into dated occurrences.
 * Each test fills a ZonesGraph first and then constructs the book from its view, with a Rhythm or
 * without one. The same windows are asked for as day lists, as interval lists, one by one, and
 * through a lazy walk, with expectations written in UTC for windows defined in local wall-clock
 * time. The cases cover replacement between schedules, nights that cross midnight, clock changes,
 * ordering, filtering, and the limit that ends a very long walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "board/rhythm.h"
#include "platform/iso8601.h"
#include "zones/schedule_book.h"
#include "zones/zone_occurrence_sequence.h"
#include "zones/zones_fixture.h"

namespace ovra {
namespace {

using zones_test::ZonesGraph;

// The parse result is dereferenced directly, so every literal must be a valid UTC date-time.
Date at(const char* utc) { return *iso8601::parseDateTime(utc); }
// Berlin is UTC+1 until 2025-03-30 and UTC+2 after it, so a local March midnight is written as
// 23:00Z of the previous date.
Calendar berlin() { return Calendar(*TimeZone::named("Europe/Berlin"), 2); }
// DateInterval holds a start and a length in seconds, so the end moment has to be turned into a
// difference.
DateInterval between(const char* from, const char* to) { return DateInterval{at(from), at(to) - at(from)}; }

std::vector<std::string> ids(const std::vector<ZoneOccurrence>& occurrences) {
  std::vector<std::string> out;
  for (const ZoneOccurrence& o : occurrences) out.push_back(o.id());
  return out;
}

std::vector<std::string> starts(const std::vector<ZoneOccurrence>& occurrences) {
  std::vector<std::string> out;
  for (const ZoneOccurrence& o : occurrences) out.push_back(iso8601::formatDateTime(o.start()));
  return out;
}

JSONObject window(const char* title, const char* start, const char* end, JSONObject more = {}) {
  JSONObject values{{"title", title}, {"start", start}, {"end", end}};
  for (const JSONObject::Entry& e : more) values.set(e.key, e.value);
  return values;
}

TEST(ZoneOccurrencesTest, AVacationReplacesTheWorkingWeek) {
  ZonesGraph g;
  g.schedule("work", {{"title", "Будни"}, {"weekdays", JSONValue::Array{"mon", "tue", "wed", "thu", "fri"}}});
  g.window("deep", "work", window("Фокус", "10:00", "13:00"));
  g.schedule("away", {{"title", "Отпуск"}, {"from", "2025-03-10"}, {"until", "2025-03-16"}});
  g.link(GraphID("away"), "replaces", GraphID("work"));
  ScheduleBook book(g.view(), Rhythm::standard());
  Calendar cal = berlin();
  EXPECT_TRUE(book.isActive(GraphID("work"), at("2025-03-07T12:00:00Z"), cal));
  EXPECT_FALSE(book.isActive(GraphID("work"), at("2025-03-10T12:00:00Z"), cal));
  EXPECT_TRUE(book.isActive(GraphID("work"), at("2025-03-17T12:00:00Z"), cal));
  // An id that matches no schedule gives false instead of failing.
  EXPECT_FALSE(book.isActive(GraphID("nothing"), at("2025-03-17T12:00:00Z"), cal));
  std::vector<std::string> keys;
  // The interval runs from Berlin midnight on Friday 7 March to midnight after Tuesday 18 March.
  // The 8th, 9th, 15th and 16th are weekends and the 10th to 14th fall in the vacation, which
  // leaves the 7th, 17th and 18th.
  for (const ZoneOccurrence& o : book.occurrences(between("2025-03-06T23:00:00Z", "2025-03-18T23:00:00Z"), cal,
                                                  ScheduleBook::ZoneSet{GraphID("deep")})) {
    keys.push_back(o.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"2025-03-07", "2025-03-17", "2025-03-18"}));
  // Working Hours applies on every day, the vacation too.
  std::vector<std::string> active;
  // The 15th lies inside the vacation, so "away" is listed and "work" is not. The "rhythm:work"
  // entry comes from the Rhythm given to the book, not from the graph.
  for (const Schedule& s : book.activeSchedules(at("2025-03-15T12:00:00Z"), cal)) active.push_back(s.id.rawValue());
  EXPECT_EQ(active, (std::vector<std::string>{"rhythm:work", "away"}));
}

TEST(ZoneOccurrencesTest, ReplacementDoesNotChain) {
  ZonesGraph g;
  g.schedule("a", {{"title", "А"}}, 1);
  g.schedule("b", {{"title", "Б"}}, 2);
  g.schedule("c", {{"title", "В"}}, 3);
  g.link(GraphID("b"), "replaces", GraphID("a"));
  g.link(GraphID("c"), "replaces", GraphID("b"));
  // Without a Rhythm the book adds no schedule of its own, so the expected list holds graph
  // schedules only.
  ScheduleBook book(g.view(), std::nullopt);
  std::vector<std::string> active;
  for (const Schedule& s : book.activeSchedules(at("2025-03-15T12:00:00Z"), berlin())) active.push_back(s.id.rawValue());
  // b is itself replaced by c, yet its own rule still suppresses a.
  EXPECT_EQ(active, std::vector<std::string>{"c"});
}

TEST(ZoneOccurrencesTest, ANightWindowBelongsToTheDayItStarts) {
  ZonesGraph g;
  g.schedule("s", {{"title", "Ночи"}});
  // An end earlier than the start means the next day: 22:00 on Monday to 06:00 on Tuesday, which
  // is 21:00Z to 05:00Z.
  g.window("night", "s", window("Ночь", "22:00", "06:00", {{"weekdays", JSONValue::Array{"mon"}}}));
  ScheduleBook book(g.view(), std::nullopt);
  // Tuesday 2025-03-04 from 00:00 to 12:00 in Berlin.
  std::vector<ZoneOccurrence> found = book.occurrences(between("2025-03-03T23:00:00Z", "2025-03-04T11:00:00Z"), berlin());
  // The query starts on Tuesday, yet the occurrence found is Monday's, so a search must also look
  // at the day before its interval. Key and day both name Monday, whose Berlin midnight is 23:00Z
  // on 2 March.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), "night@2025-03-03");
  EXPECT_EQ(found[0].day, at("2025-03-02T23:00:00Z"));
  EXPECT_EQ(found[0].start(), at("2025-03-03T21:00:00Z"));
  EXPECT_EQ(found[0].end(), at("2025-03-04T05:00:00Z"));
  EXPECT_EQ(found[0].schedule, GraphID("s"));
  EXPECT_FALSE(found[0].isBuiltIn);
  // Touching either end of an occurrence does not count.
  EXPECT_TRUE(book.occurrences(between("2025-03-04T05:00:00Z", "2025-03-04T11:00:00Z"), berlin()).empty());
  EXPECT_TRUE(book.occurrences(between("2025-03-03T12:00:00Z", "2025-03-03T21:00:00Z"), berlin()).empty());
  // A moment selects the occurrence that starts on its local day. Tuesday has none, even though
  // Monday's night runs into it.
  EXPECT_FALSE(book.occurrence(GraphID("night"), at("2025-03-04T10:00:00Z"), berlin()));
}

TEST(ZoneOccurrencesTest, ClockChangesKeepTheWallClock) {
  ZonesGraph g;
  g.schedule("s", {{"title", "Каждый день"}});
  g.window("early", "s", window("Рано", "02:30", "04:00"));
  g.window("ten", "s", window("Десять", "10:00", "11:00"));
  g.window("long", "s", window("До полуночи", "09:00", "24:00"));
  ScheduleBook book(g.view(), std::nullopt);
  Calendar cal = berlin();
  // 2025-03-30: 02:00 jumps to 03:00, so 02:30 starts at 03:00 (01:00 UTC).
  std::optional<ZoneOccurrence> early = book.occurrence(GraphID("early"), "2025-03-30", cal);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->start(), at("2025-03-30T01:00:00Z"));
  // 04:00 is already summer time, so it is 02:00Z. The occurrence lasts one hour instead of the
  // ninety minutes its clock times suggest.
  EXPECT_EQ(early->end(), at("2025-03-30T02:00:00Z"));
  std::vector<ZoneOccurrence> ten = book.occurrences(between("2025-03-29T00:00:00Z", "2025-04-01T00:00:00Z"), cal,
                                                     ScheduleBook::ZoneSet{GraphID("ten")});
  // 10:00 local is 09:00Z before the change and 08:00Z from the 30th on. Adding 24 hours to the
  // previous start would drift by an hour.
  EXPECT_EQ(starts(ten), (std::vector<std::string>{"2025-03-29T09:00:00Z", "2025-03-30T08:00:00Z",
                                                   "2025-03-31T08:00:00Z"}));
  // 24:00 is the start of the next day.
  EXPECT_EQ(book.occurrence(GraphID("long"), "2025-03-29", cal)->end(), at("2025-03-29T23:00:00Z"));
}

TEST(ZoneOccurrencesTest, TheWalkStepsFromDayStartToDayStart) {
  // Chile skips midnight on 2024-09-08: that day starts at 01:00 (-03); the
  // next starts at midnight again.
  ZonesGraph g;
  g.schedule("s", {{"title", "Каждый день"}});
  g.window("ten", "s", window("Десять", "10:00", "11:00"));
  ScheduleBook book(g.view(), std::nullopt);
  Calendar santiago(*TimeZone::named("America/Santiago"));
  std::vector<ZoneOccurrence> found = book.occurrences(between("2024-09-07T04:00:00Z", "2024-09-10T03:00:00Z"), santiago);
  ASSERT_EQ(found.size(), 3u);
  // The day starts are 24 and then 23 hours apart. A fixed 24-hour step from the 8th would land at
  // 04:00Z on the 9th, which is 01:00 local, not that day's midnight.
  EXPECT_EQ(found[0].day, at("2024-09-07T04:00:00Z"));
  EXPECT_EQ(found[1].day, at("2024-09-08T04:00:00Z"));
  EXPECT_EQ(found[2].day, at("2024-09-09T03:00:00Z"));
  EXPECT_EQ(starts(found), (std::vector<std::string>{"2024-09-07T14:00:00Z", "2024-09-08T13:00:00Z",
                                                     "2024-09-09T13:00:00Z"}));
}

TEST(ZoneOccurrencesTest, DayListsSortAndFilter) {
  ZonesGraph g;
  g.schedule("s", {{"title", "День"}});
  g.window("b", "s", window("Б", "09:00", "10:00"));
  g.window("a", "s", window("А", "09:00", "11:00"));
  g.window("c", "s", window("В", "08:00", "08:30"));
  ScheduleBook book(g.view(), std::nullopt);
  Calendar cal = berlin();
  Date noon = at("2025-03-03T11:00:00Z");
  std::vector<ZoneOccurrence> day = book.occurrences(noon, cal);
  // The earliest start comes first. At the 09:00 tie "a" precedes "b" although "b" was created
  // first, so creation order does not decide.
  EXPECT_EQ(ids(day), (std::vector<std::string>{"c@2025-03-03", "a@2025-03-03", "b@2025-03-03"}));
  // A day list keeps the moment it was asked with as the occurrence's day, here noon. The single
  // lookup further down reports the start of the day for the same moment.
  EXPECT_EQ(day[0].day, noon);
  // An empty set lets no zone through, while leaving the argument out applies no filter.
  EXPECT_TRUE(book.occurrences(noon, cal, ScheduleBook::ZoneSet{}).empty());
  EXPECT_EQ(ids(book.occurrences(noon, cal, ScheduleBook::ZoneSet{GraphID("b")})),
            std::vector<std::string>{"b@2025-03-03"});
  EXPECT_EQ(book.occurrence(GraphID("a"), noon, cal)->day, at("2025-03-02T23:00:00Z"));
  // A date that does not exist gives no occurrence instead of rolling over into March.
  EXPECT_FALSE(book.occurrence(GraphID("a"), "2025-02-30", cal));
  EXPECT_FALSE(book.occurrence(GraphID("zz"), "2025-03-03", cal));
}

TEST(ZoneOccurrencesTest, TheLazyWalkStopsWhereTheCallerStops) {
  ZonesGraph g;
  g.schedule("s", {{"title", "День"}});
  g.window("a", "s", window("А", "09:00", "10:00"));
  ScheduleBook book(g.view(), std::nullopt);
  // Far wider than any array could hold: only the days asked for expand.
  ZoneOccurrenceSequence walk = book.lazyOccurrences(DateInterval{at("2025-03-03T00:00:00Z"), 1e13}, berlin());
  EXPECT_EQ(walk.next()->key, "2025-03-03");
  EXPECT_EQ(walk.next()->key, "2025-03-04");
  // A NaN start must end the walk at the first call.
  ZoneOccurrenceSequence none = book.lazyOccurrences(
      DateInterval{std::numeric_limits<double>::quiet_NaN(), 10}, berlin());
  EXPECT_FALSE(none.next());
}

TEST(ZoneOccurrencesTest, AWalkExpandsAHundredYearsOfDaysAtMost) {
  // A daily window over an infinite or absurdly far end: the walk stops after
  // dayLimit days (the day before the start counts), and the capped answer
  // begins exactly as the answer over a month does. A window whose schedule
  // ends in January ends the walk's finds, not the walk: it still stops.
  ZonesGraph g;
  g.schedule("s", {{"title", "День"}});
  g.window("a", "s", window("А", "09:00", "10:00"));
  g.schedule("jan", {{"title", "Январь"}, {"until", "2025-01-31"}});
  g.window("j", "jan", window("Я", "09:00", "10:00"));
  ScheduleBook book(g.view(), std::nullopt);
  const Calendar cal = berlin();
  const ScheduleBook::ZoneSet daily{GraphID("a")};
  const std::vector<ZoneOccurrence> month =
      book.occurrences(between("2024-12-31T23:00:00Z", "2025-01-31T23:00:00Z"), cal, daily);
  ASSERT_EQ(month.size(), 31u);
  const std::vector<ZoneOccurrence> capped = book.occurrences(
      DateInterval{at("2024-12-31T23:00:00Z"), std::numeric_limits<double>::infinity()}, cal, daily);
  // The walk begins on 2024-12-31, whose 09:00 window is over before the interval starts. That day
  // uses up one of the dayLimit days without giving an occurrence, hence the minus one.
  ASSERT_EQ(capped.size(), static_cast<std::size_t>(ZoneOccurrenceSequence::dayLimit - 1));
  // This form of std::equal reads month.size() elements from capped, so the size assertion above
  // must come first.
  EXPECT_TRUE(std::equal(month.begin(), month.end(), capped.begin()));
  EXPECT_EQ(capped.back().key, "2124-12-31");  // 36,523 days after the first
  const ScheduleBook::ZoneSet january{GraphID("j")};
  // The "until" date is inclusive: 31 January still has its occurrence, which makes 31 rather than
  // 30.
  EXPECT_EQ(book.occurrences(DateInterval{at("2024-12-31T23:00:00Z"), 1e15}, cal, january).size(), 31u);
  ZoneOccurrenceSequence walk =
      book.lazyOccurrences(DateInterval{at("2025-01-30T23:00:00Z"), 1e15}, cal, january);
  EXPECT_EQ(walk.next()->key, "2025-01-31");
  // No later day matches, so this call runs through the remaining days up to the limit and then
  // returns empty.
  EXPECT_FALSE(walk.next());
}

}  // namespace
}  // namespace ovra
