#include "zones/scroll_bounds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "moments.h"

namespace ovra {
namespace {

using test::moment;

constexpr double kDay = 86400;

TEST(ScrollBoundsTest, ReachAHundredYearsOfCalendarDaysFromTheStartOfToday) {
  // 36525 days back from 2025-03-30 hold 25 leap days and reach 1925-03-30;
  // forward they pass 2100, which is no leap year, and reach 2125-03-31.
  struct Case {
    const char* now;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"2025-03-30T12:00:00Z", "1925-03-30T00:00:00Z", "2125-03-31T00:00:00Z"},
      {"2025-03-30T00:00:00Z", "1925-03-30T00:00:00Z", "2125-03-31T00:00:00Z"},
      {"2025-03-29T23:59:59Z", "1925-03-29T00:00:00Z", "2125-03-30T00:00:00Z"},
  };
  const Calendar utc = test::mondayCalendar();
  for (const Case& c : cases) {
    const DateInterval bounds = scrollBounds(moment(c.now), utc);
    EXPECT_EQ(bounds.start, moment(c.start)) << c.now;
    EXPECT_EQ(bounds.end(), moment(c.end)) << c.now;
  }
}

TEST(ScrollBoundsTest, EndsAreDayStartsWhenTodayHasNoMidnight) {
  // Santiago's 2024-09-08 begins at 01:00 (clocks skip from 00:00). The ends
  // are still whole days from it: 1924-09-08 (25 leap days back) and
  // 2124-09-09 (24 forward), each at its own first moment.
  const Calendar santiago = test::mondayCalendar("America/Santiago");
  const DateInterval bounds = scrollBounds(moment("2024-09-08T18:00:00Z"), santiago);
  const DateFields start = santiago.fields(bounds.start);
  const DateFields end = santiago.fields(bounds.end());
  EXPECT_EQ((std::array{start.year, start.month, start.day}), (std::array{1924, 9, 8}));
  EXPECT_EQ((std::array{end.year, end.month, end.day}), (std::array{2124, 9, 9}));
  EXPECT_EQ(santiago.startOfDay(bounds.start), bounds.start);
  EXPECT_EQ(santiago.startOfDay(bounds.end()), bounds.end());
}

TEST(ScrollBoundsTest, AnEndBeyondTheCalendarsRangeIsTheStartOfToday) {
  const Calendar utc = test::mondayCalendar();
  const double reach = static_cast<double>(kScrollReachDays) * kDay;
  const Date late = 1.0e14 - 1000 * kDay;
  const Date lateToday = std::floor(late / kDay) * kDay;
  EXPECT_EQ(scrollBounds(late, utc), (DateInterval{lateToday - reach, reach}));
  const Date early = -1.0e14 + 1000 * kDay;
  const Date earlyToday = std::floor(early / kDay) * kDay;
  EXPECT_EQ(scrollBounds(early, utc), (DateInterval{earlyToday, reach}));
}

}  // namespace
}  // namespace ovra
