/*
 * Checks how ScheduleBook reads a graph and an optional rhythm into schedules, windows and a list
 * of issues. Each book test builds the book from a ZonesGraph's view and then queries it. A bad
 * stored value does not stop the reading: the value or its window is dropped, and in many cases an
 * issue is recorded beside what remains. Issues are compared together with their order, so a
 * change in the order of reading breaks these tests too. The exact wording of each message is
 * fixed by a table of its own, which needs no graph.
 */
#include "zones/schedule_book.h"

#include <gtest/gtest.h>

#include "board/rhythm.h"
#include "zones/zones_fixture.h"

namespace ovra {
namespace {

using zones_test::ZonesGraph;
using Problem = ScheduleIssue::Problem;

// Each issue as its node and its printed text.
std::vector<std::pair<std::string, std::string>> printed(const ScheduleBook& book) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ScheduleIssue& issue : book.issues()) {
    // An issue need not belong to a node. Such an issue prints "-", so the empty optional is never
    // dereferenced.
    out.emplace_back(issue.node ? issue.node->rawValue() : "-", issue.description());
  }
  return out;
}

std::vector<std::string> ids(const std::vector<Zone>& zones) {
  std::vector<std::string> out;
  for (const Zone& zone : zones) out.push_back(zone.id.rawValue());
  return out;
}

TEST(ScheduleIssueTest, PrintsEveryMessageExactly) {
  // A row gives node, title, field and problem. With a field the text reads «title», field:
  // message; without one the comma and the field are left out, as in the zoneWithoutSchedule row.
  // An empty title still prints its quotes.
  const std::pair<ScheduleIssue, const char*> cases[] = {
      {{std::nullopt, "Работа", "start", Problem::badTime("25:00")},
       "«Работа», start: «25:00» — не время «ЧЧ:ММ» (00:00–24:00)"},
      {{std::nullopt, "Окно", "end", Problem::missingTime()}, "«Окно», end: нужны начало и конец окна «ЧЧ:ММ»"},
      {{std::nullopt, "Окно", "end", Problem::emptyWindow()}, "«Окно», end: начало совпадает с концом — окно пустое"},
      {{std::nullopt, "Б", "from", Problem::badDay("2025-13-01")}, "«Б», from: «2025-13-01» — не дата «ГГГГ-ММ-ДД»"},
      {{std::nullopt, "Б", "weekdays", Problem::badWeekday("Mon")},
       "«Б», weekdays: «Mon» — не день недели (mon…sun)"},
      {{std::nullopt, "Б", "from", Problem::fromAfterUntil()}, "«Б», from: «с даты» позже «по дату»"},
      {{std::nullopt, "Б", "everyWeeks", Problem::badEveryWeeks()},
       "«Б», everyWeeks: «каждые N недель» — целое от 1 до 52"},
      {{std::nullopt, "Б", "everyWeeks", Problem::everyWeeksNeedsAnchor()},
       "«Б», everyWeeks: «каждые N недель» без даты отсчёта: задайте anchor или from"},
      {{std::nullopt, "Б", "replaces", Problem::replacesItself()},
       "«Б», replaces: расписание не может замещать само себя"},
      {{std::nullopt, "Окно", std::nullopt, Problem::zoneWithoutSchedule()},
       "«Окно»: окно не лежит ни в одном расписании"},
      {{std::nullopt, "Б", "budget", Problem::unknownTarget("Сайт")}, "«Б», budget: нет «Сайт»"},
      {{std::nullopt, "", std::nullopt, Problem::badField()}, "«»: поле не того вида"},
      {{std::nullopt, "", "title", Problem::missingTitle()}, "«», title: нужно название"},
  };
  for (const auto& [issue, text] : cases) EXPECT_EQ(issue.description(), text);
  // what() joins the descriptions with a line break between them and none after the last.
  ScheduleIssues thrown({cases[0].first, cases[1].first});
  EXPECT_STREQ(thrown.what(), "«Работа», start: «25:00» — не время «ЧЧ:ММ» (00:00–24:00)\n"
                              "«Окно», end: нужны начало и конец окна «ЧЧ:ММ»");
}

TEST(ScheduleBookTest, WorkingHoursComeFromTheRhythm) {
  ZonesGraph g;
  // Without a rhythm there is no built-in schedule, so a graph that stores none gives an empty
  // book and no issue.
  ScheduleBook bare(g.view(), std::nullopt);
  EXPECT_TRUE(bare.schedules().empty());
  EXPECT_TRUE(bare.issues().empty());

  ScheduleBook book(g.view(), Rhythm::standard());
  ASSERT_EQ(book.schedules().size(), 1u);
  const Schedule& hours = book.schedules()[0];
  EXPECT_EQ(hours.id, GraphID("rhythm:work"));
  EXPECT_EQ(hours.title, "Working Hours");
  EXPECT_TRUE(hours.isBuiltIn);
  EXPECT_TRUE(hours.recurrence.isEmpty());
  const std::vector<Zone> zones = book.zones();
  ASSERT_EQ(zones.size(), 1u);
  const Zone& window = zones[0];
  // The window's id is the schedule's id with ".hours" added. Both are fixed, so other code can
  // name them without a search.
  EXPECT_EQ(window.id, GraphID("rhythm:work.hours"));
  EXPECT_EQ(window.schedule, GraphID("rhythm:work"));
  // Times count minutes from midnight: 9 × 60 = 540 and 18 × 60 = 1080, a window from 09:00 to
  // 18:00.
  EXPECT_EQ(window.start.minutes(), 540);
  EXPECT_EQ(window.end.minutes(), 1080);
  EXPECT_FALSE(window.recurrence);
  EXPECT_TRUE(book.budgetZones().empty());
  // Hours out of range are validated first: the end into 1...23, the start below it.
  Rhythm odd;
  odd.workStartHour = 30;
  odd.workEndHour = 99;
  // The end is settled first: 99 comes down to 23. The start of 30 then comes down to 22, one hour
  // below it, so the window is neither empty nor across midnight.
  Schedule late = ScheduleBook::workingHours(odd);
  EXPECT_EQ(late.zones[0].start.minutes(), 22 * 60);
  EXPECT_EQ(late.zones[0].end.minutes(), 23 * 60);
}

TEST(ScheduleBookTest, SchedulesComeByCreationThenTitleThenId) {
  ZonesGraph g;
  // The last argument is the creation time. z leads with 3 although its title sorts last. The
  // others share 5, so "А" puts b next, and the two titled "Б" fall back to their ids, a before c.
  // They are added in another order to show that it plays no part.
  g.schedule("c", {{"title", "Б"}}, 5);
  g.schedule("b", {{"title", "А"}}, 5);
  g.schedule("a", {{"title", "Б"}}, 5);
  g.schedule("z", {{"title", "Я"}}, 3);
  ScheduleBook book(g.view(), std::nullopt);
  std::vector<std::string> order;
  for (const Schedule& s : book.schedules()) order.push_back(s.id.rawValue());
  EXPECT_EQ(order, (std::vector<std::string>{"z", "b", "a", "c"}));
  EXPECT_EQ(book.schedule(GraphID("a"))->space, GraphID("space:main"));
  // The index is the position in schedules(): c comes fourth, hence 3.
  EXPECT_EQ(book.scheduleIndex().at(GraphID("c")), 3u);
}

TEST(ScheduleBookTest, WindowTimesDecideWhatStays) {
  ZonesGraph g;
  g.schedule("s", {{"title", "Дни"}});
  // An end earlier than the start is no error: the window runs on into the next day.
  g.window("night", "s", {{"title", "Ночь"}, {"start", "22:00"}, {"end", "06:00"}});
  g.window("empty", "s", {{"title", "Пусто"}, {"start", "08:00"}, {"end", "08:00"}});
  // 24:00 is valid as an end but not as a start. The start is refused first, so the equal times
  // bring no second issue about an empty window.
  g.window("late", "s", {{"title", "Поздно"}, {"start", "24:00"}, {"end", "24:00"}});
  g.window("day", "s", {{"title", "День"}, {"start", "09:00"}, {"end", "24:00"}});
  g.window("open", "s", {{"title", "Открыто"}, {"start", "09:00"}});
  // A number is not read as minutes, although 540 would mean 09:00. It is reported with the number
  // printed as text.
  g.window("number", "s", {{"title", "Число"}, {"start", 540}, {"end", "10:00"}});
  // The times are valid, yet the window is left out because the empty parent puts it in no
  // schedule.
  g.window("orphan", "", {{"title", "Сирота"}, {"start", "09:00"}, {"end", "10:00"}});
  ScheduleBook book(g.view(), std::nullopt);
  EXPECT_EQ(ids(book.zones()), (std::vector<std::string>{"night", "day"}));
  EXPECT_TRUE(book.zone(GraphID("night"))->crossesMidnight());
  EXPECT_EQ(book.zone(GraphID("day"))->end.minutes(), 1440);
  // A dropped window cannot be found by id either; the lookup gives a null pointer, so callers
  // must test for it.
  EXPECT_EQ(book.zone(GraphID("empty")), nullptr);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"empty", "«Пусто», end: начало совпадает с концом — окно пустое"},
      {"late", "«Поздно», start: «24:00» — не время «ЧЧ:ММ» (00:00–24:00)"},
      {"open", "«Открыто», end: нужны начало и конец окна «ЧЧ:ММ»"},
      {"number", "«Число», start: «540» — не время «ЧЧ:ММ» (00:00–24:00)"},
      {"orphan", "«Сирота»: окно не лежит ни в одном расписании"},
  };
  EXPECT_EQ(printed(book), expected);
}

TEST(ScheduleBookTest, StoredRuleValuesAreReportedAndDropped) {
  ZonesGraph g;
  // One schedule can bring several issues: the title, from and until are each reported, and the
  // schedule still stays in the book.
  g.schedule("untitled", {{"title", ""}, {"from", "2025-13-01"}, {"until", 5}});
  // A weekday given as plain text instead of an array is ignored without an issue, so this
  // schedule is absent from the expected list and its weekdays stay empty.
  g.schedule("single", {{"title", "Один"}, {"weekdays", "mon"}});
  // The date has the right form but names a day that does not exist. Only the bad date is
  // reported; the anchor it leaves unset brings no second issue about everyWeeks.
  g.schedule("anchor", {{"title", "Якорь"}, {"everyWeeks", 2}, {"anchor", "2025-02-30"}});
  // 1.5 is not a whole number, so everyWeeks falls back to 1. In the array the entry 3 is reported
  // by itself.
  g.schedule("half", {{"title", "Половина"}, {"everyWeeks", 1.5}, {"weekdays", JSONValue::Array{"mon", 3}}});
  g.schedule("loose", {{"title", "Без"}, {"everyWeeks", 2}, {"except", JSONValue::Array{"2025-01-01", "x"}}});
  g.schedule("order", {{"title", "Порядок"}, {"from", "2025-03-02"}, {"until", "2025-03-01"}});
  // A stored null is not the same as a missing key: it is reported as a bad date.
  g.schedule("null", {{"title", "Нуль"}, {"from", nullptr}});
  ScheduleBook book(g.view(), std::nullopt);
  // Schedules created together are read in title order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"untitled", "«», title: нужно название"},
      {"untitled", "«», from: «2025-13-01» — не дата «ГГГГ-ММ-ДД»"},
      {"untitled", "«», until: «5» — не дата «ГГГГ-ММ-ДД»"},
      {"loose", "«Без», except: «x» — не дата «ГГГГ-ММ-ДД»"},
      {"loose", "«Без», everyWeeks: «каждые N недель» без даты отсчёта: задайте anchor или from"},
      {"null", "«Нуль», from: «null» — не дата «ГГГГ-ММ-ДД»"},
      {"half", "«Половина», weekdays: «3» — не день недели (mon…sun)"},
      {"half", "«Половина», everyWeeks: «каждые N недель» — целое от 1 до 52"},
      {"order", "«Порядок», from: «с даты» позже «по дату»"},
      {"anchor", "«Якорь», anchor: «2025-02-30» — не дата «ГГГГ-ММ-ДД»"},
  };
  EXPECT_EQ(printed(book), expected);
  EXPECT_EQ(book.schedule(GraphID("untitled"))->title, "");
  // With both dates dropped no rule is left, so the schedule applies always.
  EXPECT_EQ(book.schedule(GraphID("untitled"))->recurrence, Recurrence::always());
  EXPECT_TRUE(book.schedule(GraphID("single"))->recurrence.weekdays.empty());
  EXPECT_EQ(book.schedule(GraphID("half"))->recurrence.everyWeeks, 1);
  EXPECT_EQ(book.schedule(GraphID("anchor"))->recurrence.anchor, std::nullopt);
}

TEST(ScheduleBookTest, ReplacementsBudgetsAndColours) {
  ZonesGraph g;
  g.schedule("work", {{"title", "Будни"}, {"color", "purple"}});
  g.schedule("away", {{"title", "Отпуск"}, {"color", "no such colour"}});
  g.link(GraphID("away"), "replaces", GraphID("work"));
  // The self-link is reported and then left out of both replaces and replacedBy, while the link to
  // work beside it is kept.
  g.link(GraphID("away"), "replaces", GraphID("away"));
  // G is no hexadecimal digit, so this colour is dropped. Unlike a bad time, a bad colour brings
  // no issue, and the same holds for the unknown name on away.
  g.window("deep", "work", {{"title", "Фокус"}, {"start", "10:00"}, {"end", "13:00"}, {"color", "#12345G"}});
  g.window("own", "work", {{"title", "Своё"}, {"start", "14:00"}, {"end", "15:00"}, {"color", "teal"}});
  g.node("site", "project", {{"title", "Сайт"}});
  g.node("gone", "project", {{"title", "Старый"}});
  g.link(GraphID("deep"), "budget", GraphID("site"));
  g.link(GraphID("own"), "budget", GraphID("gone"));
  // The budget link is made while the project still exists. Once the project is removed, own has
  // an empty budget and is missing from budgetZones, again without an issue.
  g.remove("gone");
  ScheduleBook book(g.view(), std::nullopt);
  EXPECT_EQ(printed(book), (std::vector<std::pair<std::string, std::string>>{
                               {"away", "«Отпуск», replaces: расписание не может замещать само себя"}}));
  EXPECT_EQ(book.schedule(GraphID("away"))->replaces, std::vector<GraphID>{GraphID("work")});
  EXPECT_EQ(book.replacedBy().at(GraphID("work")), std::vector<GraphID>{GraphID("away")});
  EXPECT_FALSE(book.replacedBy().contains(GraphID("away")));
  EXPECT_FALSE(book.schedule(GraphID("away"))->color);
  // A window shows its own valid colour, else its schedule's.
  EXPECT_EQ(book.zone(GraphID("deep"))->ownColor, std::nullopt);
  EXPECT_EQ(book.zone(GraphID("deep"))->color, "purple");
  EXPECT_EQ(book.zone(GraphID("own"))->color, "teal");
  EXPECT_EQ(ids(book.budgetZones()), std::vector<std::string>{"deep"});
  EXPECT_TRUE(book.zone(GraphID("own"))->budget.empty());
}

}  // namespace
}  // namespace ovra
