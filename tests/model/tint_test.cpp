/*
 * Checks that a tint is either a lower-case palette name or a hash sign followed by six hex digits
 * of either case, and that only the hex form yields colour components.
 */
#include "model/tint.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

TEST(TintTest, PaletteNamesRoundTripInOrder) {
  const char* names[] = {"blue", "indigo", "purple", "pink",  "red",   "orange",
                         "yellow", "green", "mint",  "teal", "brown", "gray"};
  // Stops the test here on a wrong size, since the loop below indexes twelve entries.
  ASSERT_EQ(Tint::allCases().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    Tint t = Tint::allCases()[i];
    EXPECT_EQ(t.rawValue(), names[i]);
    EXPECT_EQ(Tint::fromRawValue(names[i]), t);
    EXPECT_TRUE(Tint::isValid(names[i]));
  }
  EXPECT_LT(Tint(Tint::blue), Tint(Tint::gray));
}

TEST(TintTest, ValidityTable) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"Blue", false},     {"grey", false},     {"", false},         {"#a1B2c3", true},
      {"#FFFFFF", true},   {"#12345", false},   {"1234567", false},  {"#12345g", false},
      {"#1234567", false}, {"# 12345", false},  {"#ff80000", false}, {"\xC3\xA9#12345", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tint::isValid(c.text), c.valid) << c.text;
    // A palette name is valid but has no components, so validity and hex agree only for other
    // texts.
    if (!Tint::fromRawValue(c.text)) {
      EXPECT_EQ(Tint::hex(c.text).has_value(), c.valid) << c.text;
    }
  }
}

TEST(TintTest, HexComponents) {
  // 80 in hex is 128, hence 128/255 for the middle component; FF is 255/255, or 1.0.
  EXPECT_EQ(Tint::hex("#FF8000"), (TintComponents{1.0, 128.0 / 255.0, 0.0}));
  EXPECT_EQ(Tint::hex("#000000"), (TintComponents{0, 0, 0}));
  EXPECT_EQ(Tint::hex("#ff8000"), Tint::hex("#FF8000"));
  EXPECT_FALSE(Tint::hex("blue"));
}

}  // namespace
}  // namespace ovra
