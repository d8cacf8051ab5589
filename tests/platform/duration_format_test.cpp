/*
 * Checks that formatDuration writes a time in the one unit it is given, for en_US, and drops the
 * remainder.
 */
#include "platform/duration_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovra {
namespace {

TEST(DurationFormatTest, OneAbbreviatedUnitRoundedDown) {
  struct Case {
    double seconds;
    DurationUnit unit;
    std::string text;
  };
  // 86399 seconds are just short of 24 hours and must read 23h; negative and NaN seconds read as
  // zero.
  const Case cases[] = {
      {60, DurationUnit::minute, "1m"},
      {119, DurationUnit::minute, "1m"},
      {3599, DurationUnit::minute, "59m"},
      {7200, DurationUnit::hour, "2h"},
      {86399, DurationUnit::hour, "23h"},
      {3 * 86400, DurationUnit::day, "3d"},
      {-5, DurationUnit::day, "0d"},
      {std::numeric_limits<double>::quiet_NaN(), DurationUnit::minute, "0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds, c.unit, "en_US"), c.text) << c.seconds;
}

}  // namespace
}  // namespace ovra
