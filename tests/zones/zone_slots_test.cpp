/*
 * Checks the interval arithmetic of ZoneSlots: union, gaps, free time, totals, subtraction,
 * intersection and the earliest fitting slot. Inputs may be unsorted, overlapping, duplicated or
 * of zero length, while list results are expected in one normal form: sorted, with touching pieces
 * merged and empty ones dropped. Hand-written cases fix the edges, and a randomized test compares
 * subtraction with a separate minute-by-minute model.
 */
#include "zones/zone_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace ovra {
namespace {

// Clock times of one day as seconds; intervals written as hour pairs.
constexpr Date kDay = 1'714'521'600;  // 2024-05-01T00:00:00Z
// Fractions are parts of an hour, so 9.5 is 09:30. The fractions used here come to whole seconds,
// which lets the tests compare for exact equality.
Date at(double hours) { return kDay + hours * 3600; }
DateInterval hours(double from, double to) { return DateInterval{at(from), at(to) - at(from)}; }
using List = std::vector<DateInterval>;

TEST(ZoneSlotsTest, UnionMergesOverlapsAndTouchesInAnyOrder) {
  EXPECT_EQ(ZoneSlots::unionOf({}), List{});
  // Zero-length intervals cover no time and disappear from the union.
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
  // A span of no length has no gaps, not one empty gap.
  EXPECT_EQ(ZoneSlots::gaps(hours(9, 9), {}), List{});
  EXPECT_EQ(ZoneSlots::free(day, {hours(7, 20)}), 0);
  // The half hour from 10:30 to 11:00 is busy twice but counts once: 8 hours less 2 leaves 6.
  // Adding up the busy lengths would leave 5.5.
  EXPECT_EQ(ZoneSlots::free(day, {hours(10, 11), hours(10.5, 12)}), 6 * 3600);
}

TEST(ZoneSlotsTest, TotalSubtractIntersect) {
  // The union is 9 to 12, so the total is 3 hours, not the 4 of the separate lengths.
  EXPECT_EQ(ZoneSlots::total({hours(9, 11), hours(10, 12)}), 10800);
  EXPECT_EQ(ZoneSlots::subtract({hours(9, 12)}, {hours(10, 11)}),
            (List{hours(9, 10), hours(11, 12)}));
  // Subtracting nothing still sorts and merges the left list.
  EXPECT_EQ(ZoneSlots::subtract({hours(10, 12), hours(9, 11)}, {}), List{hours(9, 12)});
  EXPECT_EQ(ZoneSlots::subtract({hours(9, 10), hours(13, 15)}, {hours(9.5, 14)}),
            (List{hours(9, 9.5), hours(14, 15)}));
  // Intervals that only touch share no time, so no zero-length piece may appear.
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 10)}, {hours(10, 11)}), List{});
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 12)}, {hours(11.5, 13), hours(10, 11)}),
            (List{hours(10, 11), hours(11.5, 12)}));
  // Equal ends advance the right list only; the left interval still meets the next one.
  EXPECT_EQ(ZoneSlots::intersect({hours(9, 12), hours(13, 14)}, {hours(11, 12), hours(13.5, 15)}),
            (List{hours(11, 12), hours(13.5, 14)}));
}

// The minutes of [0, size) covered by the list, each interval in whole minutes
// from kDay: an independent picture of the time a list holds.
std::vector<bool> minutes(const List& list, std::size_t size) {
  std::vector<bool> covered(size, false);
  for (const DateInterval& v : list) {
    // The end minute is excluded, so a zero-length interval marks nothing. Each interval must lie
    // within [0, size), since the index is not checked.
    for (auto m = static_cast<std::size_t>((v.start - kDay) / 60); m < (v.end() - kDay) / 60; ++m) covered[m] = true;
  }
  return covered;
}

// The normal list of the covered minutes.
List runs(const std::vector<bool>& covered) {
  List out;
  for (std::size_t m = 0; m < covered.size(); ++m) {
    if (!covered[m]) continue;
    std::size_t end = m;
    while (end < covered.size() && covered[end]) ++end;
    out.push_back(DateInterval{kDay + m * 60.0, (end - m) * 60.0});
    // The minute at end is uncovered or past the list, so the loop's own increment may skip it.
    // With minutes 0, 1 and 3 covered, the first run ends at 2 and the scan resumes at 3.
    m = end;
  }
  return out;
}

TEST(ZoneSlotsTest, SubtractIsTheTimeOfAOutsideBInAnyOrder) {
  // 150 random intervals on each side over three days, b sorted and
  // shuffled: the result is the minute picture of a without b, in order.
  std::mt19937 random(39);
  const std::size_t size = 3 * 24 * 60;
  auto pick = [&] {
    List list;
    for (int i = 0; i < 150; ++i) {
      // Starts stay below size - 120 and lengths below 60 minutes, so minutes() never writes past
      // its vector. Length 0 can occur and tests that empty intervals are ignored.
      const double start = static_cast<double>(random() % (size - 120));
      list.push_back(DateInterval{kDay + start * 60, static_cast<double>(random() % 60) * 60});
    }
    return list;
  };
  const List a = pick();
  List b = pick();
  // Both pictures are taken before b is reordered, which is fine because order does not change the
  // minutes covered.
  const std::vector<bool> inA = minutes(a, size);
  const std::vector<bool> inB = minutes(b, size);
  std::vector<bool> rest(size);
  for (std::size_t m = 0; m < size; ++m) rest[m] = inA[m] && !inB[m];
  const List expected = runs(rest);
  // An empty expectation would let a subtract that returns nothing pass.
  ASSERT_FALSE(expected.empty());
  std::sort(b.begin(), b.end(), [](const DateInterval& x, const DateInterval& y) { return x.start < y.start; });
  EXPECT_EQ(ZoneSlots::subtract(a, b), expected);
  std::shuffle(b.begin(), b.end(), random);
  EXPECT_EQ(ZoneSlots::subtract(a, b), expected);
  // With the roles swapped, the shuffled list is now on the left and the result must still come
  // out in order.
  EXPECT_EQ(ZoneSlots::subtract(b, a), runs([&] {
              std::vector<bool> other(size);
              for (std::size_t m = 0; m < size; ++m) other[m] = inB[m] && !inA[m];
              return other;
            }()));
}

TEST(ZoneSlotsTest, EarliestFittingSlot) {
  const DateInterval morning = hours(9, 12);
  const List busy = {hours(9.5, 10)};
  // The gap from 9:00 to 9:30 is too short for an hour, so the slot starts when the busy time
  // ends.
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy), hours(10, 11));
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(12)), std::nullopt);
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(13)), std::nullopt);
  // The last argument is the earliest allowed start. It can cut into a gap, as here, but a value
  // before the span, such as 7:00, changes nothing.
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(10.25)), hours(10.25, 11.25));
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, busy, at(7)), hours(10, 11));
  // A gap exactly as long as the request is enough, while one second more than the whole span
  // finds nothing.
  EXPECT_EQ(ZoneSlots::earliest(3600, morning, {hours(10, 12)}), hours(9, 10));
  EXPECT_EQ(ZoneSlots::earliest(3 * 3600 + 1, morning, {}), std::nullopt);
  // NaN compares false with everything, so it needs its own case beside zero and negative lengths.
  for (double bad : {0.0, -60.0, std::nan("")}) {
    EXPECT_EQ(ZoneSlots::earliest(bad, morning, {}), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace ovra
