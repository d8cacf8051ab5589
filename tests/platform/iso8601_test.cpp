/*
 * Checks reading and writing of ISO 8601 text against a Date counted in seconds since 1970 in UTC.
 * parseDateTime is told whether to expect a fraction, while parseMoment takes both forms. Whole
 * days also need a Calendar, because its time zone decides when a day begins.
 */
#include "platform/iso8601.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(ISO8601Test, ReadsInternetDateTimes) {
  struct Case {
    const char* text;
    bool fractional;
    std::optional<Date> expected;
  };
  // The offset is subtracted to reach UTC: 09:30 at +02:00 and 02:30 at -05:00 are both 07:30Z, or
  // 1714548600. Fractions are kept to milliseconds, so .123456 reads as .123.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", false, 0.0},
      {"2024-05-01T07:30:00Z", false, 1714548600.0},
      {"2024-05-01T09:30:00+02:00", false, 1714548600.0},
      {"2024-05-01T09:30:00+0200", false, 1714548600.0},
      {"2024-05-01T02:30:00-05:00", false, 1714548600.0},
      {"2024-05-01T07:30:00.250Z", true, 1714548600.25},
      {"2024-05-01T07:30:00.2Z", true, 1714548600.2},
      {"2024-05-01T07:30:00.123456Z", true, 1714548600.123},
      {"2024-05-01T07:30:00.250Z", false, std::nullopt},  // fraction needs the option
      {"2024-05-01T07:30:00Z", true, std::nullopt},       // the option needs a fraction
      {"2024-05-01T07:30:00", false, std::nullopt},       // no zone designator
      {"2024-05-01 07:30:00Z", false, std::nullopt},
      {"2024-05-01T07:30Z", false, std::nullopt},
      {"2024-02-30T00:00:00Z", false, std::nullopt},
      {"2024-05-01T24:00:00Z", false, std::nullopt},
      {"2024-05-01T07:60:00Z", false, std::nullopt},
      {" 2024-05-01T07:30:00Z", false, std::nullopt},
      {"2024-05-01T07:30:00Z ", false, std::nullopt},
      {"2024-05-01t07:30:00z", false, std::nullopt},
      {"2024-05-01", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso8601::parseDateTime(c.text, c.fractional), c.expected)
        << c.text << " fractional=" << c.fractional;
  }
  EXPECT_EQ(iso8601::parseMoment("2024-05-01T07:30:00.250Z"), 1714548600.25);
  EXPECT_EQ(iso8601::parseMoment("2024-05-01T07:30:00Z"), 1714548600.0);
}

TEST(ISO8601Test, WritesUTCWithWholeSeconds) {
  EXPECT_EQ(iso8601::formatDateTime(1714548600.0), "2024-05-01T07:30:00Z");
  // The fraction is dropped, not rounded up to 07:30:01.
  EXPECT_EQ(iso8601::formatDateTime(1714548600.999), "2024-05-01T07:30:00Z");
  EXPECT_EQ(iso8601::formatDateTime(1714548600.25, true), "2024-05-01T07:30:00.250Z");
  // Times before 1970 round down: -0.5 lies in the last second of 1969. Cutting toward zero would
  // print 1970-01-01T00:00:00Z.
  EXPECT_EQ(iso8601::formatDateTime(-0.5), "1969-12-31T23:59:59Z");
  EXPECT_EQ(iso8601::formatDateTime(-62135596800.0), "0001-01-01T00:00:00Z");
  // These are whole seconds, so the default format loses nothing. They include a leap day,
  // 2000-02-29, and the last second of 2099.
  for (Date d : {0.0, 951782400.0, 1714548600.0, 4102444799.0}) {
    EXPECT_EQ(iso8601::parseDateTime(iso8601::formatDateTime(d)), d);
  }
}

TEST(ISO8601Test, DaysAreStrictAndBeginAtLocalMidnight) {
  Calendar utc(TimeZone::utc());
  Calendar tokyo(*TimeZone::named("Asia/Tokyo"));
  EXPECT_EQ(iso8601::parseDay("2024-02-29", utc), 1709164800.0);
  // Midnight in Tokyo comes nine hours before midnight UTC, so the same day begins at a smaller
  // number.
  EXPECT_EQ(iso8601::parseDay("2024-02-29", tokyo), 1709164800.0 - 9 * 3600);
  for (const char* bad : {"2024-02-30", "2023-02-29", "2024-13-01", "2024-2-9", " 2024-02-29",
                          "2024-02-29T10:00:00Z", "0000-01-01", "２０２４-02-29", ""}) {
    EXPECT_FALSE(iso8601::parseDay(bad, utc)) << bad;
  }
  // One second before midnight UTC is 23:59:59 on the 28th there, but already 08:59:59 on the 29th
  // in Tokyo.
  EXPECT_EQ(iso8601::formatDay(1709164800.0 - 1, utc), "2024-02-28");
  EXPECT_EQ(iso8601::formatDay(1709164800.0 - 1, tokyo), "2024-02-29");
}

}  // namespace
}  // namespace ovra
