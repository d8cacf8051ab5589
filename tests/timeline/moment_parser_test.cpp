/*
 * Checks how JSON strings become dates in a time zone and how the results are remembered. A day
 * without a time means midnight in the parser's zone, so a remembered date holds only for the zone
 * it was read in. The memo tests build their own MomentMemo, so their sizes start from zero
 * whatever the shared one holds.
 */
#include "timeline/moment_parser.h"

#include <gtest/gtest.h>

#include "json/json_value.h"
#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

// The lookup result is dereferenced unchecked, so the zone must be one that TimeZone::named can
// find.
MomentParser parserIn(const char* zone) { return MomentParser(*TimeZone::named(zone)); }

TEST(MomentParserTest, ReadsMomentsFractionalMomentsAndStrictDays) {
  MomentParser berlin = parserIn("Europe/Berlin");
  struct Case {
    const char* text;
    std::optional<Date> date;
    // False for a moment and for an unreadable text alike, so it does not tell whether there is a
    // date.
    bool isDay;
  };
  // An offset is subtracted to reach UTC: 09:30+03:00 is 06:30Z. Nothing is repaired: 30 February
  // does not roll into March, and a leading space is not trimmed.
  const Case cases[] = {
      {"2025-03-01", utc("2025-02-28T23:00:00Z"), true},  // Berlin midnight
      {"2025-07-01", utc("2025-06-30T22:00:00Z"), true},  // summer time
      {"2025-03-01T09:30:00Z", utc("2025-03-01T09:30:00Z"), false},
      {"2025-03-01T09:30:00+03:00", utc("2025-03-01T06:30:00Z"), false},
      {"2025-03-01T09:30:00.250+03:00", utc("2025-03-01T06:30:00.250Z"), false},
      {"2025-3-1", std::nullopt, false},
      {"01.03.2025", std::nullopt, false},
      {"2025-02-30", std::nullopt, false},
      {" 2025-03-01", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    JSONValue value(c.text);
    EXPECT_EQ(berlin.date(&value), c.date) << c.text;
    EXPECT_EQ(berlin.isDay(&value), c.isDay) << c.text;
  }
}

TEST(MomentParserTest, OtherValuesGiveNoDateAndLeaveTheMemoAlone) {
  MomentParser parser = parserIn("UTC");
  // Other tests may have filled the shared memo already, so its size is compared with this one
  // rather than with zero.
  std::size_t before = MomentMemo::shared().size();
  // The number is not read as the digits of a day, nor is the array searched for the valid day
  // inside it.
  const JSONValue values[] = {JSONValue(20250301), JSONValue(true), JSONValue::null(),
                              JSONValue(JSONValue::Array{JSONValue("2025-03-01")}),
                              JSONValue(JSONObject())};
  for (const JSONValue& value : values) {
    EXPECT_EQ(parser.date(&value), std::nullopt);
    EXPECT_FALSE(parser.isDay(&value));
  }
  EXPECT_EQ(parser.date(nullptr), std::nullopt);
  EXPECT_FALSE(parser.isDay(nullptr));
  EXPECT_EQ(MomentMemo::shared().size(), before);
}

TEST(MomentParserTest, AZoneChangeNeverServesTheOldZonesMidnight) {
  JSONValue day("2031-06-15");
  EXPECT_EQ(parserIn("Europe/Berlin").date(&day), utc("2031-06-14T22:00:00Z"));
  EXPECT_EQ(parserIn("Asia/Tokyo").date(&day), utc("2031-06-14T15:00:00Z"));
  // Going back to Berlin shows that Tokyo's 15:00Z is not served in turn.
  EXPECT_EQ(parserIn("Europe/Berlin").date(&day), utc("2031-06-14T22:00:00Z"));
  // Moments with a zone designator read alike in every zone.
  JSONValue moment("2031-06-15T10:00:00Z");
  EXPECT_EQ(parserIn("Asia/Tokyo").date(&moment), utc("2031-06-15T10:00:00Z"));
}

TEST(MomentMemoTest, KeepsFailuresPerZoneAndEmptiesOnStoreAfterAZoneChange) {
  TimeZone berlin = *TimeZone::named("Europe/Berlin");
  TimeZone tokyo = *TimeZone::named("Asia/Tokyo");
  MomentMemo memo;
  memo.store(berlin, "bad", std::nullopt);
  memo.store(berlin, "day", 100.0);
  // The outer optional tells whether the text is remembered, the inner one whether it gave a date.
  // Comparing a lookup with nullopt therefore tests for a miss, not for a stored failure.
  std::optional<std::optional<Date>> failed = memo.lookup(berlin, "bad");
  ASSERT_TRUE(failed.has_value());  // a stored failure is a hit
  EXPECT_EQ(*failed, std::nullopt);
  EXPECT_EQ(memo.lookup(berlin, "other"), std::nullopt);

  // Looking up under another zone misses without emptying...
  EXPECT_EQ(memo.lookup(tokyo, "day"), std::nullopt);
  EXPECT_EQ(memo.size(), 2u);
  // ...the first store under it does.
  memo.store(tokyo, "day", 200.0);
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo.lookup(berlin, "day"), std::nullopt);
  EXPECT_EQ(memo.lookup(tokyo, "day"), std::optional<std::optional<Date>>(200.0));
}

TEST(MomentMemoTest, EmptiedWholeAtTheFirstStorePastItsCap) {
  TimeZone zone = TimeZone::utc();
  MomentMemo memo(3);
  // The size is tested before adding: "d" finds 3 entries, not past the cap, and makes 4; "e"
  // finds 4, empties the memo and is left alone in it.
  for (const char* text : {"a", "b", "c", "d"}) memo.store(zone, text, 1.0);
  EXPECT_EQ(memo.size(), 4u);  // more than 3 entries, none removed yet
  memo.store(zone, "e", 2.0);
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo.lookup(zone, "a"), std::nullopt);
  EXPECT_EQ(MomentMemo::kMaxEntries, 200000u);
}

}  // namespace
}  // namespace ovra
