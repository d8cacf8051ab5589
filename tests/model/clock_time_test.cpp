/*
 * Checks a time of day held as minutes from 0 to 1440: strict parsing, construction that either
 * rejects or clamps, and placement on a calendar day. 24:00 is a value of its own, the end of the
 * day, and not another way to write 00:00. The calendar cases use days with a clock change, where
 * adding minutes to the start of the day gives the wrong moment.
 */
#include "model/clock_time.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/iso8601.h"

namespace ovra {
namespace {

TEST(ClockTimeTest, ParsesOnlyTwoDigitsColonTwoDigits) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"00:00", 0},
      {"07:30", 450},
      {"23:59", 1439},
      {"24:00", 1440},
      {"24:01", std::nullopt},
      {"23:60", std::nullopt},
      {"24:30", std::nullopt},
      {"7:30", std::nullopt},
      {"07:3", std::nullopt},
      {"07:30:00", std::nullopt},
      {"0900", std::nullopt},
      {" 07:30", std::nullopt},
      {"07:30 ", std::nullopt},
      {"٠٧:٣٠", std::nullopt},
      {"", std::nullopt},
  };
  // Both sides are optionals, so accepted and rejected texts share one check. 24:00 passes only
  // with zero minutes, and digits outside ASCII are refused.
  for (const auto& [text, minutes] : cases) {
    std::optional<ClockTime> t = ClockTime::parse(text);
    EXPECT_EQ(t ? std::optional<std::int64_t>(t->minutes()) : std::nullopt, minutes) << text;
  }
}

TEST(ClockTimeTest, ConstructorsAndText) {
  EXPECT_EQ(ClockTime::fromMinutes(1440)->description(), "24:00");
  EXPECT_EQ(ClockTime::fromMinutes(5)->description(), "00:05");
  EXPECT_FALSE(ClockTime::fromMinutes(1441));
  EXPECT_FALSE(ClockTime::fromMinutes(-1));
  EXPECT_EQ(ClockTime::fromHourMinute(24, 0)->minutes(), 1440);
  EXPECT_FALSE(ClockTime::fromHourMinute(24, 1));
  // 25:00 is 1500 minutes and is cut to 1440; hour -1 with 30 minutes is -30 and is raised to 0.
  EXPECT_EQ(ClockTime::clamped(25, 0).minutes(), 1440);
  EXPECT_EQ(ClockTime::clamped(-1, 30).minutes(), 0);
  // This is 7 above a multiple of 60, so (big / 60 + 1) * 60 equals big + 53. Taking big away
  // leaves the 53 expected below.
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // The exact sum does not fit in 64 bits. It has to end at the upper bound, as signed overflow is
  // undefined in C++.
  EXPECT_EQ(ClockTime::clamped(big, big).minutes(), 1440);
  EXPECT_EQ(ClockTime::clamped(-big, 0).minutes(), 0);
  // hour * 60 leaves the 64-bit range, the sum does not.
  EXPECT_EQ(ClockTime::clamped(big / 60 + 1, -big).minutes(), 53);
  EXPECT_LT(*ClockTime::fromMinutes(1), *ClockTime::fromMinutes(2));
}

TEST(ClockTimeTest, MomentOnADay) {
  Calendar berlin(*TimeZone::named("Europe/Berlin"));
  // Berlin moves from UTC+1 to UTC+2 during this day, so it lasts 23 hours: from 23:00Z the
  // evening before to 22:00Z.
  Date noon = *iso8601::parseDateTime("2024-03-31T10:00:00Z");
  Date start = *iso8601::parseDateTime("2024-03-30T23:00:00Z");
  EXPECT_EQ(ClockTime::fromMinutes(0)->date(noon, berlin), start);
  EXPECT_EQ(ClockTime::fromMinutes(1440)->date(noon, berlin),
            *iso8601::parseDateTime("2024-03-31T22:00:00Z"));
  // 02:30 does not exist that day: the first moment after the gap.
  EXPECT_EQ(ClockTime::parse("02:30")->date(noon, berlin),
            *iso8601::parseDateTime("2024-03-31T01:00:00Z"));
  // At UTC+2 this is 07:15Z. Adding 555 minutes to the start of the day would give 08:15Z.
  EXPECT_EQ(ClockTime::parse("09:15")->date(noon, berlin),
            *iso8601::parseDateTime("2024-03-31T07:15:00Z"));
  // Chile skips midnight on 2024-09-08 (the day starts at 01:00, -03): its
  // 24:00 is the next midnight, not 01:00 of the next day.
  Calendar santiago(*TimeZone::named("America/Santiago"));
  Date skipped = *iso8601::parseDateTime("2024-09-08T15:00:00Z");
  // 00:00 falls into the gap, so it too gives the first moment after it.
  EXPECT_EQ(ClockTime::fromMinutes(0)->date(skipped, santiago), *iso8601::parseDateTime("2024-09-08T04:00:00Z"));
  EXPECT_EQ(ClockTime::fromMinutes(1440)->date(skipped, santiago),
            *iso8601::parseDateTime("2024-09-09T03:00:00Z"));
  // A moment no calendar can place has no day, whatever the clock time.
  for (Date bad : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    // NaN makes any ordered comparison false, so a check that only rejects values too small or too
    // large would let it through; 1e300 is beyond the range of 64-bit integers.
    EXPECT_FALSE(ClockTime::fromMinutes(0)->date(bad, berlin));
    EXPECT_FALSE(ClockTime::fromMinutes(1440)->date(bad, berlin));
    EXPECT_FALSE(ClockTime::parse("09:15")->date(bad, berlin));
  }
}

}  // namespace
}  // namespace ovra
