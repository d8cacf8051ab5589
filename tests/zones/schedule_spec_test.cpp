/*
 * Checks how a schedule specification is read from JSON, written back and offered as ready-made
 * templates. A document that is refused goes through problems(), which turns the thrown
 * ScheduleIssues into printed lines, so the table of bad input compares complete, ordered lists of
 * messages. Accepted input is compared as whole ScheduleSpec values, and writing as exact
 * serialized text, which fixes the key order too. A round trip ties both directions together for a
 * hand-built spec and for the templates.
 */
#include "zones/schedule_spec.h"

#include <gtest/gtest.h>

#include "zones/schedule_issue.h"

namespace ovra {
namespace {

JSONValue parse(const char* text) { return JSONValue::parse(text); }

// The printed issues of reading the document; empty when it reads.
std::vector<std::string> problems(const JSONValue& document) {
  // The spec that is read gets dropped, since this helper is about the exception. Another
  // exception type is not caught here and fails the calling test.
  try {
    ScheduleSpec::fromJSON(document);
  } catch (const ScheduleIssues& issues) {
    std::vector<std::string> out;
    for (const ScheduleIssue& issue : issues.problems()) {
      // Issues found in a bare document must not point at a graph node. The check is non-fatal, so
      // the remaining issues are still collected and compared.
      EXPECT_FALSE(issue.node);
      out.push_back(issue.description());
    }
    return out;
  }
  return {};
}

// The parse result is dereferenced without a check, so pass only texts that parse as a time, such
// as "22:00" or the day's end "24:00".
ClockTime hm(const char* text) { return *ClockTime::parse(text); }

TEST(ScheduleSpecTest, ReadsEveryProblemOfADocument) {
  using List = std::vector<std::string>;
  // The quoted prefix is the title of the window or schedule at fault, then the key; it stays «»
  // when there is no title. Order matters: in the weekdays row both bad days precede the bad
  // except date, and in the last row the window's issue precedes the schedule's missing title. A
  // from equal to until passes, as a one-day range. A zones value that is no array reads without
  // an issue, while a non-object inside the array is reported.
  const std::pair<const char*, List> cases[] = {
      {R"("weekdays")", {"«»: поле не того вида"}},
      {R"([{"title": "A"}])", {"«»: поле не того вида"}},
      {R"({"title": "A", "everyWeeks": 2})", {"«A», everyWeeks: «каждые N недель» без даты отсчёта: задайте anchor или from"}},
      {R"({"title": "A", "everyWeeks": 2, "from": "2025-01-01"})", {}},
      // A present anchor counts whatever its value; its own problem is reported.
      {R"({"title": "A", "everyWeeks": 2, "anchor": 7})", {"«A», anchor: «7» — не дата «ГГГГ-ММ-ДД»"}},
      {R"({"title": "A", "everyWeeks": 1.5})", {"«A», everyWeeks: «каждые N недель» — целое от 1 до 52"}},
      {R"({"title": "A", "everyWeeks": 0})", {"«A», everyWeeks: «каждые N недель» — целое от 1 до 52"}},
      {R"({"title": "A", "everyWeeks": 53})", {"«A», everyWeeks: «каждые N недель» — целое от 1 до 52"}},
      {R"({"title": "A", "everyWeeks": "2"})", {"«A», everyWeeks: «каждые N недель» — целое от 1 до 52"}},
      {R"({"title": "A", "from": "2025-05-01", "until": "2025-05-01"})", {}},
      {R"({"title": "A", "from": "2025-05-02", "until": "2025-05-01"})", {"«A», from: «с даты» позже «по дату»"}},
      {R"({"title": "A", "weekdays": ["mon", "Tue", 1], "except": "2025-13-01"})",
       {"«A», weekdays: «Tue» — не день недели (mon…sun)", "«A», weekdays: «1» — не день недели (mon…sun)",
        "«A», except: «2025-13-01» — не дата «ГГГГ-ММ-ДД»"}},
      {R"({"title": "A", "zones": [{"title": "W", "start": "24:00", "end": "24:00"}]})",
       {"«W», start: «24:00» — не время «ЧЧ:ММ» (00:00–24:00)"}},
      {R"({"title": "A", "zones": [{"title": "W", "start": 540, "end": "10:00"}]})",
       {"«W», start: нужны начало и конец окна «ЧЧ:ММ»"}},
      {R"({"title": "A", "zones": [{"title": "W", "start": "08:00", "end": "08:00"}]})",
       {"«W», end: начало совпадает с концом — окно пустое"}},
      // A window without a title: its issues carry the schedule's title.
      {R"({"title": "A", "zones": [{"start": "9:00", "end": "10:00"}]})",
       {"«A», zones: нужно название", "«A», start: «9:00» — не время «ЧЧ:ММ» (00:00–24:00)"}},
      {R"({"title": "A", "zones": ["W", {"title": "V", "start": "09:00", "end": "10:00", "weekdays": "x"}]})",
       {"«A», zones: поле не того вида", "«V», weekdays: «x» — не день недели (mon…sun)"}},
      {R"({"title": "A", "zones": "W"})", {}},
      {R"({"title": "A", "zones": {"title": "W"}})", {}},
      {R"({"title": "A", "replaces": ["A", "", 3]})",
       {"«A»: поле не того вида", "«A»: поле не того вида", "«A», replaces: расписание не может замещать само себя"}},
      {R"({"title": "A", "color": "#12345G"})", {"«A», color: поле не того вида"}},
      {R"({"title": "A", "color": 5})", {"«A», color: поле не того вида"}},
      {R"({"title": "A", "color": "teal", "zones": [{"title": "W", "start": "09:00", "end": "10:00", "color": "#A0b1C2"}]})", {}},
      // A bad time hides the window's colour and budget.
      {R"({"title": "A", "zones": [{"title": "W", "start": "25:00", "end": "10:00", "color": 1, "budget": 2}]})",
       {"«W», start: «25:00» — не время «ЧЧ:ММ» (00:00–24:00)"}},
      {R"({"zones": [{"title": "W", "start": "09:00", "end": "10:00", "budget": [""]}]})",
       {"«W»: поле не того вида", "«», title: нужно название"}},
  };
  // List equality also catches extra, missing or reordered issues, and the document text in the
  // failure output tells which row broke.
  for (const auto& [text, expected] : cases) EXPECT_EQ(problems(parse(text)), expected) << text;
}

TEST(ScheduleSpecTest, ReadsWhatItAccepts) {
  // Exercises the lenient side of reading. Single strings stand for one-element lists in weekdays,
  // replaces and budget, the repeated "mon" collapses to one day, and the unknown key "extra"
  // raises no issue.
  ScheduleSpec spec = ScheduleSpec::fromJSON(parse(R"({
      "title": "Будни", "color": "purple", "weekdays": "mon", "everyWeeks": 1, "extra": true,
      "replaces": "Отпуск", "notes": "про работу",
      "zones": [{"title": "Фокус", "start": "22:00", "end": "24:00", "weekdays": ["mon", "mon"], "budget": "Сайт"}]})"));
  // everyWeeks is not set here although the document gives 1, so a stated 1 must compare equal to
  // the default. Designated initializers have to follow the order in which the members are
  // declared.
  ScheduleSpec expected{.title = "Будни",
                        .color = "purple",
                        .recurrence = {.weekdays = {Weekday::mon}},
                        .replaces = {"Отпуск"},
                        .zones = {ZoneSpec{.title = "Фокус",
                                           .start = hm("22:00"),
                                           .end = hm("24:00"),
                                           .recurrence = Recurrence{.weekdays = {Weekday::mon}},
                                           .budget = {"Сайт"}}},
                        .notes = "про работу"};
  EXPECT_EQ(spec, expected);
}

TEST(ScheduleSpecTest, WritesTheDocumentInKeyOrder) {
  // The weekdays are given as fri, mon on purpose: the output must list them in week order,
  // whatever the order they were set in.
  ScheduleSpec spec{.title = "S",
                    .color = "teal",
                    .recurrence = {.from = "2025-01-01", .weekdays = {Weekday::fri, Weekday::mon}, .everyWeeks = 2},
                    .replaces = {"R"},
                    .zones = {ZoneSpec{.title = "W", .color = "red", .start = hm("07:05"), .end = hm("24:00"),
                                       .recurrence = Recurrence{.except = {"2025-01-03"}}, .budget = {"P"}},
                              ZoneSpec{.title = "V", .start = hm("09:00"), .end = hm("10:00")}},
                    .notes = "n"};
  // The second window has no colour, rule or budget, and none of those keys may appear for it, not
  // even as null.
  EXPECT_EQ(spec.json().serialized(),
            R"({"title":"S","color":"teal","from":"2025-01-01","weekdays":["mon","fri"],"everyWeeks":2,)"
            R"("replaces":["R"],"zones":[{"title":"W","color":"red","start":"07:05","end":"24:00",)"
            R"("except":["2025-01-03"],"budget":["P"]},{"title":"V","start":"09:00","end":"10:00"}],"notes":"n"})");
  EXPECT_EQ(ScheduleSpec{.title = "S"}.json().serialized(), R"({"title":"S"})");
  // Node values put the colour after the times.
  EXPECT_EQ(JSONValue(spec.zones[0].values()).serialized(),
            R"({"title":"W","start":"07:05","end":"24:00","color":"red","except":["2025-01-03"]})");
  // Unlike json(), the node values leave out replaces and zones, and the window's values above
  // leave out its budget.
  EXPECT_EQ(JSONValue(spec.values()).serialized(),
            R"({"title":"S","color":"teal","from":"2025-01-01","weekdays":["mon","fri"],"everyWeeks":2,"notes":"n"})");
}

TEST(ScheduleSpecTest, WrittenSpecsReadBack) {
  // The anchor alone satisfies the reference date that everyWeeks 3 needs, as there is no from.
  // The window runs past midnight, from 23:00 to 01:00, and must be accepted: only equal times
  // count as an empty window.
  ScheduleSpec spec{.title = "S",
                    .recurrence = {.until = "2025-02-01", .everyWeeks = 3, .anchor = "2025-01-06"},
                    .zones = {ZoneSpec{.title = "W", .start = hm("23:00"), .end = hm("01:00"),
                                       .recurrence = Recurrence{.weekdays = {Weekday::sun}}}},
                    .notes = ""};
  EXPECT_EQ(ScheduleSpec::fromJSON(spec.json()), spec);
  // Templates pass through the same checks as outside documents, so a template that breaks a
  // reading rule throws here.
  for (const ScheduleSpec& t : ScheduleSpec::templates()) EXPECT_EQ(ScheduleSpec::fromJSON(t.json()), t) << t.title;
  // A window rule that sets nothing writes no keys and so comes back as none.
  ScheduleSpec always = spec;
  always.zones[0].recurrence = Recurrence::always();
  // The rule was set before writing, but with no keys in the text the reader cannot tell it from a
  // window that never had one.
  ScheduleSpec back = ScheduleSpec::fromJSON(always.json());
  EXPECT_FALSE(back.zones[0].recurrence);
}

TEST(ScheduleSpecTest, Templates) {
  const std::vector<ScheduleSpec>& all = ScheduleSpec::templates();
  // Fatal on purpose, because the lines below index up to all[3].
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], ScheduleSpec::vitamins());
  EXPECT_EQ(all[3], ScheduleSpec::vacation());
  // No recurrence keys are written, which is how a schedule that applies every day looks.
  EXPECT_EQ(ScheduleSpec::vitamins().json().serialized(),
            R"({"title":"Каждый день","color":"green","zones":[{"title":"Витамины","start":"12:00","end":"15:00"}]})");
  EXPECT_EQ(ScheduleSpec::training().json().serialized(),
            R"({"title":"Тренировки","color":"orange","weekdays":["mon","wed","fri"],)"
            R"("zones":[{"title":"Тренировка","start":"07:00","end":"09:00"}]})");
  EXPECT_EQ(ScheduleSpec::weekdays().json().serialized(),
            R"({"title":"Будни","color":"purple","weekdays":["mon","tue","wed","thu","fri"],)"
            R"("zones":[{"title":"Глубокая работа","start":"10:00","end":"13:00","budget":["Сайт ovra.example"]}]})");
  // This template has dates but no windows. The text in replaces is the title that weekdays()
  // writes, so a change to one title should be matched in the other.
  EXPECT_EQ(ScheduleSpec::vacation().json().serialized(),
            R"({"title":"Отпуск","color":"teal","from":"2026-10-10","until":"2026-10-20","replaces":["Будни"]})");
}

}  // namespace
}  // namespace ovra
