#include "zones/zone_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovra {
namespace {

// Clock times of one day as seconds; intervals written as hour pairs.
constexpr Date kDay = 1'714'521'600;  // 2024-05-01T00:00:00Z
Date at(double hours) { return kDay + hours * 3600; }
DateInterval hours(double from, double to) { return DateInterval{at(from), at(to) - at(from)}; }
using List = std::vector<DateInterval>;

TEST(ZoneSlotsTest, UnionMergesOverlapsAndTouchesInAnyOrder) {
  EXPECT_EQ(ZoneSlots::unionOf({}), List{});
  EXPECT_EQ(ZoneSlots::unionOf({hours(9, 9), hours(12, 12)}), List{});
  EXPECT_EQ(ZoneSlots::unionOf({hours(10, 11), hours(9, 10)}), List{hours(9, 11)});
  EXPECT_EQ(ZoneSlots::unionOf({hours(10, 11), hours(9, 12)}), List{hours(9, 12)});
  EXPECT_EQ(ZoneSlots::unionOf({hours(14, 15), hours(9, 10), hours(9, 10), hours(9.5, 9.5)}),
            (List{hours(9, 10), hours(14, 15)}));
}

TEST(ZoneSlotsTest, GapsOfAWorkingDay) {
  const DateInterval day = hours(9, 17);
  const struct {
    List busy;
    List gaps;
  } cases[] = {
      {{}, {day}},
      {{hours(8, 9), hours(17, 18)}, {day}},
      {{hours(8.5, 10)}, {hours(10, 17)}},
      // Touching busy times merge: no zero-length gap between them.
      {{hours(11, 12), hours(10, 11)}, {hours(9, 10), hours(12, 17)}},
      {{hours(7, 20)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneSlots::gaps(day, c.busy), c.gaps);
  EXPECT_EQ(ZoneSlots::gaps(hours(9, 9), {}), List{});
  EXPECT_EQ(ZoneSlots::free(day, {hours(7, 20)}), 0);
  EXPECT_EQ(ZoneSlots::free(day, {hours(10, 11), hours(10.5, 12)}), 6 * 3600);
}

TEST(ZoneSlotsTest, TotalSubtractIntersect) {
  EXPECT_EQ(ZoneSlots::total({hours(9, 11), hours(10, 12)}), 10800);
  EXPECT_EQ(ZoneSlots::subtract({hours(9, 12)}, {hours(10, 11)}),
            (List{hours(9, 10), hours(11, 12)}));
  EXPECT_EQ(ZoneSlots::subtract({hours(10, 12), hours(9, 11)}, {}), List{hours(9, 12)});
  EXPECT_EQ(ZoneSlots::subtract({hours(9, 10), hours(13, 15)}, {hours(9.5, 14)}),
            (List{hours(9, 9.5), hours(14, 15)}));
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 10)}, {hours(10, 11)}), List{});
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 12)}, {hours(11.5, 13), hours(10, 11)}),
            (List{hours(10, 11), hours(11.5, 12)}));
  // Equal ends advance the right list only; the left interval still meets the next one.
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 12), hours(13, 14)}, {hours(11, 12), hours(13.5, 15)}),
            (List{hours(11, 12), hours(13.5, 14)}));
}

TEST(ZoneSlotsTest, EarliestFittingSlot) {
  const DateInterval morning = hours(9, 12);
  const List busy = {hours(9.5, 10)};
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy), hours(10, 11));
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(12)), std::nullopt);
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(13)), std::nullopt);
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(10.25)), hours(10.25, 11.25));
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(7)), hours(10, 11));
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, {hours(10, 12)}), hours(9, 10));
  EXPECT_EQ(ZoneSlots::earliest(3 * 3600 + 1, morning, {}), std::nullopt);
  for (double bad : {0.0, -60.0, std::nan("")}) {
    EXPECT_EQ(ZoneSlots::earliest(bad, morning, {}), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace ovra
