/*
 * Checks a repeat rule that decides whether a given day belongs to it, by bounds, weekdays, a
 * cycle of weeks and excepted days. A day must pass all the conditions that are set. The rule is
 * also read from stored JSON values, where unreadable parts are dropped, and written back as a
 * fixed list of pairs. Most tests ask through on, which turns a key into the start of that day so
 * that key and moment agree.
 */
#include "zones/recurrence.h"

#include <gtest/gtest.h>

#include "zones/day_key.h"

namespace ovra {
namespace {

// Weekday numbers start at 1 for Sunday, so the default 2 means weeks that start on Monday.
Calendar berlin(int firstWeekday = 2) { return Calendar(*TimeZone::named("Europe/Berlin"), firstWeekday); }

// The rule asked about a day given by its key, in `calendar`.
bool on(const Recurrence& rule, const char* key, const Calendar& calendar) {
  std::optional<Date> day = DayKey::date(key, calendar);
  // A mistyped key is reported here; without this, the false returned below would let an
  // EXPECT_FALSE pass for the wrong reason.
  EXPECT_TRUE(day) << key;
  return day && rule.matches(key, *day, calendar);
}

TEST(RecurrenceTest, BoundsAndExceptions) {
  Calendar cal = berlin();
  // Both bounds are inclusive, so equal ones leave exactly one day.
  Recurrence oneDay{.from = "2025-03-05", .until = "2025-03-05"};
  EXPECT_FALSE(on(oneDay, "2025-03-04", cal));
  EXPECT_TRUE(on(oneDay, "2025-03-05", cal));
  EXPECT_FALSE(on(oneDay, "2025-03-06", cal));
  // Bounds in the wrong order are not swapped: no day is both on or after the 6th and on or before
  // the 4th.
  Recurrence backwards{.from = "2025-03-06", .until = "2025-03-04"};
  for (const char* key : {"2025-03-04", "2025-03-05", "2025-03-06"}) EXPECT_FALSE(on(backwards, key, cal));
  // An excepted day never matches, though everything else would.
  Recurrence excepted{.from = "2025-03-01", .weekdays = {Weekday::wed}, .except = {"2025-03-05"}};
  EXPECT_FALSE(on(excepted, "2025-03-05", cal));
  EXPECT_TRUE(on(excepted, "2025-03-12", cal));
  EXPECT_TRUE(Recurrence::always().matches(*DayKey::date("1999-12-31", cal), cal));
}

TEST(RecurrenceTest, WeekdaysFollowTheDayNotTheWeekStart) {
  Recurrence weekend{.weekdays = {Weekday::sat, Weekday::sun}};
  // The first weekday changes how weeks are cut, but a Saturday must remain a Saturday for each
  // setting.
  for (int first : {1, 2, 7}) {
    Calendar cal = berlin(first);
    EXPECT_TRUE(on(weekend, "2025-03-08", cal)) << first;   // Saturday
    EXPECT_TRUE(on(weekend, "2025-03-09", cal)) << first;   // Sunday
    EXPECT_FALSE(on(weekend, "2025-03-10", cal)) << first;  // Monday
  }
}

TEST(RecurrenceTest, EveryTwoWeeksFromAWednesdayAcrossTheYearEnd) {
  // Anchor Wednesday 2025-12-24. Monday-first weeks: 22-28 Dec is week 0,
  // 29 Dec-4 Jan week 1, 5-11 Jan week 2. Sunday-first: 21-27 Dec week 0,
  // 28 Dec-3 Jan week 1, 4-10 Jan week 2.
  Recurrence rule{.everyWeeks = 2, .anchor = "2025-12-24"};
  struct Row {
    const char* key;
    bool mondayFirst;
    bool sundayFirst;
  };
  // What counts is the number of week starts between the day and the anchor, not steps of 14 days.
  // The cycle also runs backwards: 8 December is two weeks before the anchor's week and matches.
  // 14 December closes that same week when weeks start on Monday, but opens the week just before
  // the anchor's when they start on Sunday.
  const Row rows[] = {
      {"2025-12-08", true, true},  {"2025-12-14", true, false},  {"2025-12-15", false, false},
      {"2025-12-21", false, true},  {"2025-12-22", true, true},   {"2025-12-24", true, true},
      {"2025-12-28", true, false},  {"2025-12-29", false, false}, {"2025-12-31", false, false},
      {"2026-01-04", false, true},  {"2026-01-05", true, true},   {"2026-01-10", true, true},
      {"2026-01-11", true, false},  {"2026-01-12", false, false},
  };
  Calendar monday = berlin(2);
  Calendar sunday = berlin(1);
  for (const Row& row : rows) {
    EXPECT_EQ(on(rule, row.key, monday), row.mondayFirst) << row.key << " Monday-first";
    EXPECT_EQ(on(rule, row.key, sunday), row.sundayFirst) << row.key << " Sunday-first";
  }
  // A week holding the spring clock change is still one week long.
  Recurrence spring{.everyWeeks = 2, .anchor = "2025-03-19"};
  EXPECT_FALSE(on(spring, "2025-03-30", monday));
  // From Monday 17 March to Monday 31 March is 14 days but only 335 hours. Dividing by 168 hours
  // and rounding down would give week 1 and miss this match.
  EXPECT_TRUE(on(spring, "2025-03-31", monday));
}

TEST(RecurrenceTest, CycleNeedsAReferenceDay) {
  Calendar cal = berlin();
  // With neither an anchor nor a start there is no week 0 to count from, so the rule matches
  // nothing instead of every week.
  Recurrence none{.everyWeeks = 3};
  EXPECT_FALSE(on(none, "2025-03-05", cal));
  // Counted from the week of `from` (Monday 2025-03-03): weeks 0 and 3 match.
  Recurrence fromOnly{.from = "2025-03-05", .everyWeeks = 3};
  EXPECT_TRUE(on(fromOnly, "2025-03-09", cal));
  EXPECT_FALSE(on(fromOnly, "2025-03-10", cal));
  EXPECT_TRUE(on(fromOnly, "2025-03-24", cal));
  // An anchor that names no day matches nothing.
  Recurrence badAnchor{.everyWeeks = 2, .anchor = "2025-02-30"};
  EXPECT_FALSE(on(badAnchor, "2025-03-05", cal));
}

TEST(RecurrenceTest, ReadsStoredValuesDroppingWhatDoesNotRead) {
  // Each list entry is judged by itself: the repeated "mon" collapses, "Tue" fails on its capital
  // and 3 is no text. A start that names no real day is dropped, and 1.5 weeks becomes 1, the same
  // as no cycle.
  JSONObject values{{"weekdays", JSONValue::Array{"mon", "mon", "Tue", 3}},
                    {"everyWeeks", 1.5},
                    {"from", "2025-02-30"},
                    {"until", "2025-04-01"},
                    {"except", JSONValue::Array{"2025-03-03", "3 March", nullptr}}};
  Recurrence rule = Recurrence::fromValues(values);
  EXPECT_EQ(rule, (Recurrence{.until = "2025-04-01", .weekdays = {Weekday::mon}, .except = {"2025-03-03"}}));

  // Fractions are cut off, values below 1 become 1, and a number given as text is ignored. 1e300
  // stops at the largest integer, as converting it directly would be undefined.
  const std::pair<JSONValue, std::int64_t> cycles[] = {
      {2.9, 2}, {0, 1}, {-3, 1}, {"2", 1}, {1e300, std::numeric_limits<std::int64_t>::max()}};
  for (const auto& [stored, expected] : cycles) {
    EXPECT_EQ(Recurrence::fromValues(JSONObject{{"everyWeeks", stored}}).everyWeeks, expected)
        << stored.serialized();
  }
  // A single name is not a list.
  EXPECT_TRUE(Recurrence::fromValues(JSONObject{{"weekdays", "mon"}}).weekdays.empty());
}

TEST(RecurrenceTest, WritesSixPairsInOrder) {
  Recurrence rule{.weekdays = {Weekday::sun, Weekday::mon}};
  // The six keys are always written, with null for a part that is not set, and their order is part
  // of the check. Weekdays come out in week order from Monday, whatever order they were given in.
  const std::vector<std::pair<std::string, JSONValue>> expected = {
      {"from", nullptr},
      {"until", nullptr},
      {"weekdays", JSONValue::Array{"mon", "sun"}},
      {"everyWeeks", nullptr},
      {"anchor", nullptr},
      {"except", nullptr},
  };
  EXPECT_EQ(rule.values(), expected);
  Recurrence full{.from = "2025-01-01", .until = "2025-12-31", .everyWeeks = 2,
                  .anchor = "2025-01-08", .except = {"2025-05-01", "2025-01-06"}};
  // Excepted days are written in date order, although the later one was given first.
  const std::vector<std::pair<std::string, JSONValue>> fullValues = {
      {"from", "2025-01-01"}, {"until", "2025-12-31"}, {"weekdays", nullptr}, {"everyWeeks", 2},
      {"anchor", "2025-01-08"}, {"except", JSONValue::Array{"2025-01-06", "2025-05-01"}},
  };
  EXPECT_EQ(full.values(), fullValues);
}

TEST(RecurrenceTest, EmptinessIsEqualityWithAlways) {
  EXPECT_TRUE(Recurrence::always().isEmpty());
  // A cycle of 0 differs from the default of 1, so this rule is not empty, even though fromValues
  // would turn a stored 0 into 1.
  EXPECT_FALSE((Recurrence{.everyWeeks = 0}).isEmpty());
  EXPECT_FALSE((Recurrence{.except = {"2025-01-01"}}).isEmpty());
}

}  // namespace
}  // namespace ovra
