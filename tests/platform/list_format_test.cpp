/*
 * Checks how formatList joins items into one phrase, with the conjunction and commas that the
 * given locale asks for.
 */
#include "platform/list_format.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(FormatList, EnglishAndList) {
  EXPECT_EQ(formatList({}, "en_US"), "");
  EXPECT_EQ(formatList({"A"}, "en_US"), "A");
  EXPECT_EQ(formatList({"A", "B"}, "en_US"), "A and B");
  EXPECT_EQ(formatList({"A", "B", "C"}, "en_US"), "A, B, and C");
  EXPECT_EQ(formatList({"Écrire", "Lire", "Dormir", "Rêver"}, "en"),
            "Écrire, Lire, Dormir, and Rêver");
}

TEST(FormatList, FollowsTheLocale) {
  EXPECT_EQ(formatList({"A", "B", "C"}, "de"), "A, B und C");
  // British English leaves out the comma before "and" that en_US puts there.
  EXPECT_EQ(formatList({"A", "B", "C"}, "en_GB"), "A, B and C");
}

TEST(FormatList, ItemsWithCommasAndIllFormedBytes) {
  EXPECT_EQ(formatList({"Call Ann, then Bob", "Rest"}, "en"), "Call Ann, then Bob and Rest");
  // 0xFF can never occur in UTF-8, so it comes out as the three bytes of U+FFFD and the rest of
  // the item survives.
  EXPECT_EQ(formatList({std::string("a\xFF"), "b"}, "en"), "a\xEF\xBF\xBD and b");
}

}  // namespace
}  // namespace ovra
