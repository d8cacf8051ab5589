/*
 * Checks calendar arithmetic in explicit time zones: splitting a moment into fields, building
 * dates, adding days and months, and finding weeks and months. The expected moments are written as
 * UTC text, so the days on which the clocks change can be checked to the second. Input that names
 * no real date or leaves the range gives an absent result, not a corrected one.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include "platform/iso8601.h"

namespace ovra {
namespace {

// The zone must be known to the system, since the result is used unchecked. A firstWeekday of 1 is
// Sunday and 2 is Monday.
Calendar in(const char* zone, int firstWeekday = 1) {
  return Calendar(*TimeZone::named(zone), firstWeekday);
}

Date utc(const char* text) { return *iso8601::parseDateTime(text); }

TEST(TimeZoneTest, NamedZonesAndUnknownIdentifiers) {
  EXPECT_TRUE(TimeZone::named("Europe/Berlin"));
  EXPECT_FALSE(TimeZone::named("Mars/Olympus"));
  EXPECT_FALSE(TimeZone::named(""));
  EXPECT_EQ(TimeZone::utc().identifier(), "UTC");
  // The offset belongs to a moment, not to the zone: Berlin is two hours ahead in July and one in
  // January.
  EXPECT_EQ(TimeZone::named("Europe/Berlin")->secondsFromGMT(utc("2024-07-01T00:00:00Z")), 7200);
  EXPECT_EQ(TimeZone::named("Europe/Berlin")->secondsFromGMT(utc("2024-01-01T00:00:00Z")), 3600);
  EXPECT_EQ(TimeZone::fixed(-5 * 3600)->secondsFromGMT(0), -5 * 3600);
  EXPECT_FALSE(TimeZone::fixed(19 * 3600));
  EXPECT_EQ(*TimeZone::named("Asia/Tokyo"), *TimeZone::named("Asia/Tokyo"));
  EXPECT_FALSE(*TimeZone::named("Asia/Tokyo") == TimeZone::utc());
}

TEST(CalendarTest, FieldsFollowTheGivenZoneNotTheEnvironment) {
  // 23:30 UTC is already 08:30 on the 2nd in Tokyo but still 18:30 on the 1st in New York.
  Date moment = utc("2024-03-01T23:30:00Z");
  DateFields tokyo = in("Asia/Tokyo").fields(moment);
  EXPECT_EQ(tokyo.year, 2024);
  EXPECT_EQ(tokyo.month, 3);
  EXPECT_EQ(tokyo.day, 2);
  EXPECT_EQ(tokyo.hour, 8);
  EXPECT_EQ(tokyo.weekday, 7);  // Saturday
  DateFields newYork = in("America/New_York").fields(moment);
  EXPECT_EQ(newYork.day, 1);
  EXPECT_EQ(newYork.hour, 18);
}

TEST(CalendarTest, StrictDatesRejectDaysThatDoNotExist) {
  Calendar cal = in("UTC");
  EXPECT_TRUE(cal.isValidDate(2024, 2, 29));
  EXPECT_FALSE(cal.isValidDate(2023, 2, 29));
  EXPECT_FALSE(cal.isValidDate(2024, 2, 30));
  EXPECT_FALSE(cal.isValidDate(2024, 13, 1));
  EXPECT_FALSE(cal.isValidDate(2024, 4, 31));
  // Hour 24 and minute 60 are refused and do not roll over into the next day or hour.
  EXPECT_FALSE(cal.date(2024, 1, 1, 24, 0, 0));
  EXPECT_FALSE(cal.date(2024, 1, 1, 0, 60, 0));
  EXPECT_EQ(*cal.date(2024, 1, 5, 10, 0, 0), utc("2024-01-05T10:00:00Z"));
}

TEST(CalendarTest, StartOfDayAndSkippedWallClockTimes) {
  // Berlin, 2024-03-31: the clock jumps from 02:00 to 03:00.
  Calendar berlin = in("Europe/Berlin");
  // Midnight of that day still lies in winter time, UTC+1, although noon is in summer time. The
  // skipped 02:30 lands on the moment of the jump and not half an hour after it.
  Date noon = utc("2024-03-31T10:00:00Z");
  EXPECT_EQ(berlin.startOfDay(noon), utc("2024-03-30T23:00:00Z"));
  EXPECT_EQ(*berlin.bySettingTime(2, 30, 0, noon), utc("2024-03-31T01:00:00Z"));  // 03:00 CEST
  // Autumn: 02:30 occurs twice; the first occurrence is taken.
  EXPECT_EQ(*berlin.bySettingTime(2, 30, 0, utc("2024-10-27T10:00:00Z")),
            utc("2024-10-27T00:30:00Z"));
  // A day whose midnight is skipped begins at its first existing moment.
  Calendar saoPaulo = in("America/Sao_Paulo");
  Date day = *saoPaulo.date(2018, 11, 4);
  EXPECT_EQ(saoPaulo.fields(day).hour, 1);
  EXPECT_EQ(saoPaulo.startOfDay(day + 3600 * 5), day);
}

TEST(CalendarTest, AdditionKeepsTheWallClockAcrossZoneChanges) {
  Calendar berlin = in("Europe/Berlin");
  Date before = utc("2024-03-30T09:00:00Z");  // 10:00 CET
  Date after = *berlin.addingDays(1, before);
  // Same wall clock, 10:00 on both days, but the night between them is an hour short.
  EXPECT_EQ(after - before, 23 * 3600.0);
  EXPECT_EQ(berlin.fields(after).hour, 10);
  // Months clamp the day to the month's length.
  EXPECT_EQ(in("UTC").fields(*in("UTC").addingMonths(1, utc("2024-01-31T00:00:00Z"))).day, 29);
  // A step of 2^40 days leaves the range of the calendar and gives an absent result.
  EXPECT_FALSE(berlin.addingDays(std::int64_t{1} << 40, before));
}

TEST(CalendarTest, WeeksFollowTheFirstWeekday) {
  Date wednesday = utc("2024-01-03T12:00:00Z");
  DateInterval monday = *in("UTC", 2).weekInterval(wednesday);
  EXPECT_EQ(monday.start, utc("2024-01-01T00:00:00Z"));
  EXPECT_EQ(monday.duration, 7 * 86400.0);
  EXPECT_EQ(in("UTC", 1).weekInterval(wednesday)->start, utc("2023-12-31T00:00:00Z"));
  DateInterval february = *in("UTC").monthInterval(utc("2024-02-10T00:00:00Z"));
  EXPECT_EQ(february.start, utc("2024-02-01T00:00:00Z"));
  EXPECT_EQ(february.duration, 29 * 86400.0);
  EXPECT_EQ(Calendar::firstWeekday("de_DE"), 2);
  EXPECT_EQ(Calendar::firstWeekday("en_US"), 1);
}

TEST(CalendarTest, DaysBetweenCountsWholeCalendarDays) {
  Calendar berlin = in("Europe/Berlin");
  // One of the three days has 23 hours, so a and b are 71 hours apart. Dividing by 86400 would
  // give 2; counting calendar days gives 3. One second before midnight the third day is not yet
  // whole.
  Date a = *berlin.date(2024, 3, 30);
  Date b = *berlin.date(2024, 4, 2);
  EXPECT_EQ(berlin.daysBetween(a, b), 3);
  EXPECT_EQ(berlin.daysBetween(b, a), -3);
  EXPECT_EQ(berlin.daysBetween(a, b - 1), 2);
}

TEST(CalendarTest, NonFiniteMomentsGiveAbsent) {
  Calendar cal = in("UTC");
  // NaN and infinity fall on no day, so each function has to give up before it computes fields
  // from them.
  EXPECT_FALSE(cal.addingDays(1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(cal.weekInterval(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(cal.daysBetween(0, std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace ovra
