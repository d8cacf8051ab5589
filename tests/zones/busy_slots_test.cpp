// Busy time that grows slot by slot: the earliest free slot after each
// placement is the one a minute picture of all busy time gives.
#include "zones/busy_slots.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace ovra {
namespace {

constexpr Date kDay = 1'714'521'600;  // 2024-05-01T00:00:00Z
constexpr std::size_t kMinutes = 2 * 24 * 60;

DateInterval minutes(std::size_t from, std::size_t length) {
  return DateInterval{kDay + static_cast<double>(from) * 60, static_cast<double>(length) * 60};
}

// The first run of `length` free minutes in [from, to) of the picture.
std::optional<DateInterval> firstFree(const std::vector<bool>& busy, std::size_t from, std::size_t to,
                                      std::size_t length) {
  std::size_t run = 0;
  for (std::size_t m = from; m < to; ++m) {
    run = busy[m] ? 0 : run + 1;
    if (run == length) return minutes(m + 1 - length, length);
  }
  return std::nullopt;
}

TEST(BusySlotsTest, PlacingSlotOnSlotFindsWhatThePictureFinds) {
  std::mt19937 random(7);
  std::vector<bool> picture(kMinutes, false);
  std::vector<DateInterval> start;
  for (int i = 0; i < 200; ++i) {
    const std::size_t from = random() % (kMinutes - 60);
    const std::size_t length = random() % 60;
    start.push_back(minutes(from, length));
    for (std::size_t m = from; m < from + length; ++m) picture[m] = true;
  }
  BusySlots busy(start);
  for (int i = 0; i < 500; ++i) {
    const std::size_t from = random() % (kMinutes - 240);
    const std::size_t to = from + random() % 240;
    const std::size_t notBefore = from + random() % 60;
    const std::size_t length = 1 + random() % 45;
    const std::optional<DateInterval> expected = firstFree(picture, std::max(from, notBefore), to, length);
    const std::optional<DateInterval> slot =
        busy.earliest(static_cast<double>(length) * 60, minutes(from, to - from), kDay + notBefore * 60.0);
    ASSERT_EQ(slot, expected) << i;
    if (!slot) continue;
    busy.add(*slot);
    const auto first = static_cast<std::size_t>((slot->start - kDay) / 60);
    for (std::size_t m = first; m < first + length; ++m) picture[m] = true;
  }
}

TEST(BusySlotsTest, EmptyAndHostileWindowsFitNothing) {
  const BusySlots busy({minutes(60, 30)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(busy.earliest(60, DateInterval{nan, 3600}), std::nullopt);
  EXPECT_EQ(busy.earliest(60, minutes(10, 0)), std::nullopt);
  EXPECT_EQ(busy.earliest(nan, minutes(0, 600)), std::nullopt);
  EXPECT_EQ(busy.earliest(60 * 60, minutes(60, 600), nan), std::nullopt);
  // Touching busy time merges: the free run starts where the last one ends.
  BusySlots touching({minutes(0, 30)});
  touching.add(minutes(30, 30));
  EXPECT_EQ(touching.earliest(60, minutes(0, 120)), minutes(60, 1));
  EXPECT_EQ(busy.earliest(60, DateInterval{kDay, std::numeric_limits<double>::infinity()}), minutes(0, 1));
}

}  // namespace
}  // namespace ovra
