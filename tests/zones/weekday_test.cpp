/*
 * Pins each weekday's text, index and calendar number in both directions, along with rejected
 * input, ordering and the workday set.
 */
#include "zones/weekday.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(WeekdayTest, NamesIndexesAndCalendarNumbers) {
  struct Row {
    Weekday day;
    const char* name;
    int index;
    int calendarWeekday;
  };
  // The index counts from Monday as 0, the calendar number from Sunday as 1. For Sunday, (6 + 1) %
  // 7 + 1 gives 1.
  const Row rows[] = {
      {Weekday::mon, "mon", 0, 2}, {Weekday::tue, "tue", 1, 3}, {Weekday::wed, "wed", 2, 4},
      {Weekday::thu, "thu", 3, 5}, {Weekday::fri, "fri", 4, 6}, {Weekday::sat, "sat", 5, 7},
      {Weekday::sun, "sun", 6, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.day.rawValue(), row.name);
    EXPECT_EQ(row.day.index(), row.index);
    EXPECT_EQ(row.day.calendarWeekday(), row.calendarWeekday) << row.name;
    EXPECT_EQ(Weekday::fromRawValue(row.name), row.day);
    EXPECT_EQ(Weekday::fromCalendarWeekday(row.calendarWeekday), row.day);
  }
  // Matching is exact, with no case folding or trimming.
  for (const char* text : {"Mon", "monday", "", " mon"}) EXPECT_FALSE(Weekday::fromRawValue(text)) << text;
  for (int number : {0, 8, -1}) EXPECT_FALSE(Weekday::fromCalendarWeekday(number)) << number;
  // Order follows the index; by calendar number Sunday would come first.
  EXPECT_LT(Weekday(Weekday::mon), Weekday(Weekday::sun));
  EXPECT_EQ(Weekday::workdays(),
            (std::set<Weekday>{Weekday::mon, Weekday::tue, Weekday::wed, Weekday::thu, Weekday::fri}));
}

}  // namespace
}  // namespace ovra
