/*
 * Checks the conversion between moments and year-month-day texts in a calendar's time zone.
 * Writing pads the parts and gives a result for every input, while readableString gives one just
 * when the text reads back as the same day. Reading is lenient about separators and signs; isValid
 * accepts the strict form alone, so a text that date can read may still be invalid.
 */
#include "zones/day_key.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/iso8601.h"

namespace ovra {
namespace {

// Both helpers dereference an optional unchecked, so callers must pass texts that parse and zone
// names that exist.
Date utcMoment(const char* text) { return *iso8601::parseDateTime(text); }
Calendar in(const char* zone) { return Calendar(*TimeZone::named(zone)); }

TEST(DayKeyTest, KeyFollowsTheCalendarsZone) {
  // 23:30 UTC is already the next day in Berlin and still the day before in
  // New York.
  Date late = utcMoment("2025-03-29T23:30:00Z");
  EXPECT_EQ(DayKey::string(late, in("UTC")), "2025-03-29");
  EXPECT_EQ(DayKey::string(late, in("Europe/Berlin")), "2025-03-30");
  Date early = utcMoment("2025-03-30T03:00:00Z");
  EXPECT_EQ(DayKey::string(early, in("UTC")), "2025-03-30");
  EXPECT_EQ(DayKey::string(early, in("America/New_York")), "2025-03-29");
}

TEST(DayKeyTest, PadsEveryPartAndWritesLongYearsWhole) {
  Calendar utc(TimeZone::utc());
  EXPECT_EQ(DayKey::string(*utc.date(999, 5, 3), utc), "0999-05-03");
  // Padding sets a minimum width of four and does not cut, so a five-digit year stays whole. A
  // moment with no day gives zeros in all three parts.
  EXPECT_EQ(DayKey::string(*utc.date(12345, 1, 9, 12), utc), "12345-01-09");
  EXPECT_EQ(DayKey::string(std::numeric_limits<double>::quiet_NaN(), utc), "0000-00-00");
}

TEST(DayKeyTest, AReadableKeyNamesItsOwnDayOrIsAbsent) {
  Calendar utc(TimeZone::utc());
  const double inf = std::numeric_limits<double>::infinity();
  // The minus sign of a negative year would be taken for a separator, and moments outside the
  // calendar's range have no day to name.
  const std::pair<Date, std::optional<std::string>> cases[] = {
      {utcMoment("2025-03-30T12:00:00Z"), "2025-03-30"},
      {*utc.date(12345, 1, 9, 12), "12345-01-09"},
      {*utc.date(0, 6, 1), "0000-06-01"},  // year 0 is written as it reads
      {*utc.date(-5, 6, 1), std::nullopt},  // "-005-06-01" would read as year 5
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {1e300, std::nullopt},
      {-1e300, std::nullopt},
  };
  for (const auto& [date, expected] : cases) {
    EXPECT_EQ(DayKey::readableString(date, utc), expected) << date;
  }
}

TEST(DayKeyTest, ReadsThreeIntegersAsTheStartOfThatDay) {
  Calendar berlin = in("Europe/Berlin");
  const Date day = utcMoment("2025-03-29T23:00:00Z");  // 2025-03-30 00:00 in Berlin
  // Empty pieces between hyphens and pieces that are no integer are skipped, and exactly three
  // integers must remain. So "-x" at the end does no harm, "-1" makes four, and " 30" with its
  // blank leaves two. The three must then name a real day.
  const std::pair<const char*, std::optional<Date>> cases[] = {
      {"2025-03-30", day},
      {"2025--03-30", day},
      {"-2025-03-30-", day},
      {"2025-03-30-x", day},
      {"2025-3-30", day},
      {"+2025-03-30", day},
      {"2025-03", std::nullopt},
      {"2025-03-30-1", std::nullopt},
      {"", std::nullopt},
      {"2025-03- 30", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-13-01", std::nullopt},
      {"2025-00-10", std::nullopt},
      {"99999999999-01-01", std::nullopt},
      {"2025-03-99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(DayKey::date(text, berlin), expected) << text;
  }
  // Chile's clocks skip midnight on 2024-09-08: the day starts at 01:00 (-03).
  EXPECT_EQ(DayKey::date("2024-09-08", in("America/Santiago")),
            utcMoment("2024-09-08T04:00:00Z"));
}

TEST(DayKeyTest, ValidityIsTheStrictFixedForm) {
  // Four, two and two ASCII digits are required, and the day must exist. "2024-4-01" fails here
  // although date reads such a text, and year 0 fails although readableString writes it.
  const std::pair<const char*, bool> cases[] = {
      {"2024-02-29", true},  {"2025-12-31", true},  {"0001-01-01", true},
      {"2023-02-29", false}, {"2024-13-01", false}, {"2024-04-31", false},
      {"2024-4-01", false},  {"2024-04-01 ", false}, {"0000-01-01", false},
      {"2024/04/01", false}, {"２０２４-04-01", false}, {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(DayKey::isValid(text), valid) << text;
}

}  // namespace
}  // namespace ovra
