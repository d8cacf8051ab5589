/*
 * Checks how formatMessage fills %@ and %lld from a list of texts and 64-bit integers. Plain
 * specifiers take the arguments from left to right, and numbered ones such as %2$@ pick one by
 * position. What cannot be filled stays in the result as written, without an error.
 */
#include "platform/message_format.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(FormatMessage, FillsNumbersAndTextsInOrder) {
  const std::int64_t three = 3;
  const std::string write = "Write";
  EXPECT_EQ(formatMessage("Limit of %lld reached. Open Ovra and decide what to let go.", {three}),
            "Limit of 3 reached. Open Ovra and decide what to let go.");
  EXPECT_EQ(formatMessage("Started: %@. Skipped %lld blocked.", {write, three}),
            "Started: Write. Skipped 3 blocked.");
  EXPECT_EQ(formatMessage("%2$@ before %1$@", {three, write}), "Write before 3");
  EXPECT_EQ(formatMessage("100%% of %@", {write}), "100% of Write");
  EXPECT_EQ(formatMessage("no specifiers", {write}), "no specifiers");
  EXPECT_EQ(formatMessage("", {}), "");
}

TEST(FormatMessage, NegativeAndLargeNumbers) {
  EXPECT_EQ(formatMessage("line %lld", {std::int64_t{-12}}), "line -12");
  // The smallest 64-bit value has no positive counterpart, so code that negates it before printing
  // would overflow.
  EXPECT_EQ(formatMessage("line %lld", {INT64_MIN}), "line -9223372036854775808");
}

// The result must not be scanned again after filling, or the inserted %% would shrink to % and the
// inserted %@ would look for an argument.
TEST(FormatMessage, InsertedTextIsNeverReadAsAFormat) {
  EXPECT_EQ(formatMessage("“%@”", {std::string("%@ %lld %%")}), "“%@ %lld %%”");
}

TEST(FormatMessage, MissingArgumentsAndForeignSpecifiersStayAsWritten) {
  EXPECT_EQ(formatMessage("%@ and %@", {std::string("A")}), "A and %@");
  EXPECT_EQ(formatMessage("%d %s %", {std::string("A")}), "%d %s %");
  // Positions count from 1, so with one argument both 3 and 0 point at nothing.
  EXPECT_EQ(formatMessage("%3$@", {std::string("A")}), "%3$@");
  EXPECT_EQ(formatMessage("%0$@", {std::string("A")}), "%0$@");
  // The other kind of argument prints as what it is.
  EXPECT_EQ(formatMessage("%lld/%@", {std::string("x"), std::int64_t{7}}), "x/7");
}

}  // namespace
}  // namespace ovra
