/*
 * Checks the two directions between doubles and decimal text. parseDecimal converts the whole text
 * or gives nothing, with no spaces, hex or names such as "inf". shortest writes few digits, yet
 * enough for parseDecimal to give back the identical double.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ovra::numtext {
namespace {

TEST(NumberText, ParseDecimal) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // Range is judged by the value, not by the exponent alone: 0.01e310 is 1e308 and fits, while
  // 0.1e310 is 1e309 and does not. A zero stays zero under the hugest exponent.
  const std::vector<Case> cases = {
      {"0", 0.0},
      {"42", 42.0},
      {"+42", 42.0},
      {"-42", -42.0},
      {"007", 7.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.5", -0.5},
      {"+.5", 0.5},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-3", 0.0025},
      {"0.1", 0.1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1e-310", 1e-310},
      // Underflow reads as zero, overflow does not convert.
      {"1e-400", 0.0},
      {"0.000001e-400", 0.0},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1.8e308", std::nullopt},
      {"0.01e310", 1e308},
      {"0.1e310", std::nullopt},
      {"100000e-5", 1.0},
      {"0e999999999999", 0.0},
      // Not decimal text, or not all of it.
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"Infinity", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimal(c.text), c.value);
  }
  // Negative zero equals zero under ==, so the table cannot tell them apart; signbit shows that
  // the minus sign survives, even through underflow.
  EXPECT_TRUE(std::signbit(*parseDecimal("-1e-400")));
  EXPECT_TRUE(std::signbit(*parseDecimal("-0")));
}

TEST(NumberText, ShortestReadsBackIdentically) {
  EXPECT_EQ(shortest(0.1), "0.1");
  EXPECT_EQ(shortest(0.30000000000000004), "0.30000000000000004");
  EXPECT_EQ(shortest(1e21), "1e+21");
  EXPECT_EQ(shortest(-2.5), "-2.5");
  // The hard cases include a third, which has no finite binary form, two subnormal numbers (2e-308
  // and 5e-324) and the largest double.
  for (const double d : {1.0 / 3, 2e-308, 5e-324, 1.7976931348623157e308, 123456789.125, -9.87654321e-12}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(parseDecimal(shortest(d)), d);
  }
}

}  // namespace
}  // namespace ovra::numtext
