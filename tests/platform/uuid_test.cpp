/*
 * Checks that UUID::parse accepts the dashed 36-character form in either case and nothing else,
 * and that uuidString writes it back in upper case.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

TEST(UUIDParse, ReadsTheCanonicalFormInEitherCase) {
  std::optional<UUID> upper = UUID::parse("0123ABCD-EF45-4678-9ABC-DEF012345678");
  ASSERT_TRUE(upper.has_value());
  // Bytes follow the text from left to right, with no group swapped: "EF45" becomes 0xEF, 0x45.
  const UUID::Bytes expected{0x01, 0x23, 0xAB, 0xCD, 0xEF, 0x45, 0x46, 0x78,
                             0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(upper->bytes(), expected);
  std::optional<UUID> lower = UUID::parse("0123abcd-ef45-4678-9abc-def012345678");
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(upper->uuidString(), "0123ABCD-EF45-4678-9ABC-DEF012345678");
  EXPECT_EQ(UUID::parse("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")->uuidString(),
            "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
  EXPECT_EQ(UUID::parse("00000000-0000-0000-0000-000000000000")->bytes(), UUID::Bytes{});
}

TEST(UUIDParse, RefusesEveryOtherText) {
  const std::string good = "0123ABCD-EF45-4678-9ABC-DEF012345678";
  EXPECT_FALSE(UUID::parse(""));
  EXPECT_FALSE(UUID::parse(good.substr(0, 35)));
  EXPECT_FALSE(UUID::parse(good + "0"));
  // Built by appending: g++ 12 misjudges `"{" + temporary` at -O3 as a copy
  // of an impossible length (-Wstringop-overflow).
  std::string braced = "{";
  // 34 characters and two braces make 36, so the length alone cannot give this text away.
  braced += good.substr(0, 34);
  braced += '}';
  EXPECT_FALSE(UUID::parse(braced));
  EXPECT_FALSE(UUID::parse("0123ABCDEF45-4678-9ABC-DEF0123456789"));  // dash moved
  for (std::size_t at = 0; at < good.size(); ++at) {
    // Mostly the neighbours of the valid ranges: '/' and ':' surround the digits, '@' and 'G'
    // surround A-F, '`' and 'g' surround a-f.
    for (char bad : {'G', 'g', '-', ' ', '/', ':', '@', '`', '\0', '\xC3', '\xFF'}) {
      std::string text = good;
      // A dash written over a dash would leave the text valid.
      if (text[at] == '-' && bad == '-') continue;
      text[at] = bad;
      EXPECT_FALSE(UUID::parse(text)) << text;
    }
  }
}

}  // namespace
}  // namespace ovra
