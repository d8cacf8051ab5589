#include "board/forecast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/percentiles.h"
#include "board/seeded_generator.h"

namespace ovra {
namespace {

using Days = Percentiles<int>;

TEST(SeededGeneratorTest, SplitMix64VectorsAndBoundedDraws) {
  SeededGenerator g(0);
  EXPECT_EQ(g.next(), 0xe220a8397b1dcdafULL);
  SeededGenerator h(42);
  EXPECT_EQ(h.next(), 0xbdd732262feb6e95ULL);
  EXPECT_EQ(h.next(), 0x28efe333b266f103ULL);

  SeededGenerator bounded(0);
  std::vector<std::uint64_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(bounded.next(10));
  EXPECT_EQ(draws, (std::vector<std::uint64_t>{8, 4, 0, 9, 1}));
}

// A generator that replays fixed values, to reach the rejection branch.
struct Replay {
  std::vector<std::uint64_t> values;
  std::size_t at = 0;
  std::uint64_t next() { return values.at(at++); }
};

TEST(SeededGeneratorTest, BoundedDrawRejectsTheBiasedLowProducts) {
  // Bound 3: (2^64 − 3) mod 3 = 1, so a product whose low half is 0 is
  // rejected. r = 0 gives low 0 → rejected; the next draw decides.
  Replay g{{0, 0xFFFFFFFFFFFFFFFFULL}};
  EXPECT_EQ(uniformIndex(g, 3), 2u);  // high half of (2^64 − 1) × 3
  EXPECT_EQ(g.at, 2u);
  // Bound 1 never rejects and always gives 0.
  Replay one{{0}};
  EXPECT_EQ(uniformIndex(one, 1), 0u);
}

TEST(PercentilesTest, NearestRank) {
  EXPECT_FALSE(Percentiles<double>::make({}).has_value());
  EXPECT_EQ(Percentiles<int>::make({7}), (Days{7, 7, 7}));
  EXPECT_EQ(Percentiles<int>::make({30, 10, 20}), (Days{20, 30, 30}));
  EXPECT_EQ(Percentiles<int>::make({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), (Days{5, 9, 10}));
  const std::vector<int> sorted{1, 2, 3, 4};
  EXPECT_EQ(Percentiles<int>::rank(0.0, sorted), 1);  // index −1 raised to 0
  EXPECT_EQ(Percentiles<int>::rank(1.0, sorted), 4);
  EXPECT_EQ(Percentiles<int>::rank(2.0, sorted), 4);  // lowered to n − 1
}

TEST(ForecastTest, DaysToFinish) {
  SeededGenerator g(1);
  EXPECT_EQ(Forecast::daysToFinish(10, {1}, 50, g), (Days{10, 10, 10}));
  EXPECT_EQ(Forecast::daysToFinish(5000, {1}, 5, g), (Days{3650, 3650, 3650}));
  // A count of 0 or less needs no days, whatever the samples.
  EXPECT_EQ(Forecast::daysToFinish(0, {}, 0, g), (Days{0, 0, 0}));
  EXPECT_EQ(Forecast::daysToFinish(-3, {}, 10, g), (Days{0, 0, 0}));
  // No future could progress, or no futures at all.
  EXPECT_FALSE(Forecast::daysToFinish(3, {0, 0}, 10, g).has_value());
  EXPECT_FALSE(Forecast::daysToFinish(3, {}, 10, g).has_value());
  EXPECT_FALSE(Forecast::daysToFinish(3, {1}, 0, g).has_value());
}

TEST(ForecastTest, ItemsWithin) {
  SeededGenerator g(1);
  EXPECT_EQ(Forecast::itemsWithin(5, {2}, 20, g), (Forecast::Confidence{10, 10, 10}));
  EXPECT_EQ(Forecast::itemsWithin(5, {0, 0}, 20, g), (Forecast::Confidence{0, 0, 0}));
  EXPECT_FALSE(Forecast::itemsWithin(5, {}, 20, g).has_value());
  EXPECT_FALSE(Forecast::itemsWithin(0, {1}, 20, g).has_value());
  EXPECT_FALSE(Forecast::itemsWithin(5, {1}, 0, g).has_value());
  // Samples {0, 4} over 1 day: the confident numbers come from the low end.
  const auto mixed = Forecast::itemsWithin(1, {0, 4}, 1000, g);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->p95, 0);
  EXPECT_EQ(mixed->p85, 0);
  EXPECT_LE(mixed->p85, mixed->p50);
}

// Seed 7, 20 futures, worked out by hand from SplitMix64 and the bounded
// draw: the sums of two days drawn from 0 ... 9 sort to
// 3 3 4 5 5 6 7 7 7 9 9 10 11 11 13 13 13 14 17 18, so the ranks at 0.5, 0.15
// and 0.05 are the 10th, 3rd and 1st: 9, 4, 3. Days to reach 10 with samples
// 0 ... 3 sort to 4 4 5 5 5 6 6 6 6 6 7 7 7 7 7 8 8 8 9 10: 6, 8, 9.
TEST(ForecastTest, SeededFuturesGiveFixedAnswers) {
  SeededGenerator g(7);
  EXPECT_EQ(Forecast::itemsWithin(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 20, g),
            (Forecast::Confidence{9, 4, 3}));
  SeededGenerator h(7);
  EXPECT_EQ(Forecast::daysToFinish(10, {0, 1, 2, 3}, 20, h), (Days{6, 8, 9}));
}

TEST(ForecastRunsTest, TableOfTheSpecifiedSmallCase) {
  SeededGenerator g(0);
  const auto runs = ForecastRuns::make({0, 1, 3, -2}, {1}, 2, g);
  ASSERT_TRUE(runs.has_value());
  EXPECT_EQ(runs->counts(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(runs->trials(), 2);
  EXPECT_EQ(runs->days(), (std::vector<std::uint16_t>{1, 1, 3, 3}));
  EXPECT_EQ(runs->index().at(3), 1u);
  EXPECT_EQ(runs->percentiles(3), (Days{3, 3, 3}));
  EXPECT_FALSE(runs->percentiles(2).has_value());
  EXPECT_EQ(runs->chance(3, 2), 0.0);
  EXPECT_EQ(runs->chance(3, 3), 1.0);
  EXPECT_FALSE(runs->chance(2, 3).has_value());
}

TEST(ForecastRunsTest, OneGoodDayReachesSeveralCounts) {
  SeededGenerator g(3);
  const auto runs = ForecastRuns::make({5, 1, 2, 2}, {5}, 4, g);
  ASSERT_TRUE(runs.has_value());
  EXPECT_EQ(runs->counts(), (std::vector<std::int64_t>{1, 2, 5}));
  EXPECT_EQ(runs->days(), std::vector<std::uint16_t>(12, 1));
}

TEST(ForecastRunsTest, SameSeedSameTableAndTheCellLayout) {
  // Expected cells from an independent computation of SplitMix64 with the
  // multiply-and-reject draw: seed 7, samples {0, 1, 3}, counts {1, 2, 4}.
  SeededGenerator a(7);
  const auto runs = ForecastRuns::make({1, 2, 4}, {0, 1, 3}, 3, a);
  ASSERT_TRUE(runs.has_value());
  EXPECT_EQ(runs->days(), (std::vector<std::uint16_t>{1, 1, 2, 3, 2, 2, 3, 7, 3}));
  EXPECT_EQ(a.state, 635340061525167384ULL);
  SeededGenerator b(7);
  EXPECT_EQ(ForecastRuns::make({1, 2, 4}, {0, 1, 3}, 3, b), runs);
}

TEST(ForecastRunsTest, AbsentWithoutCountsTrialsOrProgress) {
  SeededGenerator g(0);
  EXPECT_FALSE(ForecastRuns::make({0, -1}, {1}, 5, g).has_value());
  EXPECT_FALSE(ForecastRuns::make({1}, {1}, 0, g).has_value());
  EXPECT_FALSE(ForecastRuns::make({1}, {0, 0}, 5, g).has_value());
  EXPECT_FALSE(ForecastRuns::make({1}, {}, 5, g).has_value());
}

TEST(ForecastRunsTest, TrialCountsBeyondMemoryGiveNoAnswerInsteadOfAWrappedTable) {
  // 4 × 2^62 cells would wrap a 64-bit size to 0.
  SeededGenerator g(0);
  EXPECT_FALSE(ForecastRuns::make({1, 2, 3, 4}, {1}, std::int64_t{1} << 62, g).has_value());
  EXPECT_FALSE(Forecast::daysToFinish(3, {1}, INT64_MAX, g).has_value());
  EXPECT_FALSE(Forecast::itemsWithin(3, {1}, INT64_MAX, g).has_value());
  EXPECT_EQ(g.state, 0u);  // nothing was drawn
}

// Tables that would take gigabytes give no answer (the calls below once took
// the whole memory or ended the process), while 2,000 counts × 10,000
// trials stays well inside the limit.
TEST(ForecastRunsTest, TablesPastTheCellLimitGiveNoAnswer) {
  SeededGenerator g(0);
  EXPECT_FALSE(ForecastRuns::make({1, 2}, {1}, std::int64_t{1} << 40, g).has_value());
  EXPECT_FALSE(Forecast::daysToFinish(1, {1}, std::int64_t{1} << 36, g).has_value());
  EXPECT_FALSE(Forecast::itemsWithin(1, {1}, std::int64_t{1} << 36, g).has_value());
  EXPECT_FALSE(ForecastRuns::make({1, 2}, {1}, (std::int64_t{1} << 27) + 1, g).has_value());
  EXPECT_EQ(g.state, 0u);  // nothing was drawn
  EXPECT_GE(Forecast::maxCells, std::uint64_t{1} << 28);
  EXPECT_TRUE(Forecast::fits(2000, 10000));
  EXPECT_TRUE(Forecast::fits(1, std::int64_t{1} << 28));
  EXPECT_FALSE(Forecast::fits(std::uint64_t{1} << 20, std::int64_t{1} << 20));
}

TEST(ForecastRunsTest, UnreachedCountsStayAtTheHorizon) {
  SeededGenerator g(0);
  const auto runs = ForecastRuns::make({3649, 3650, 3651}, {1}, 2, g);
  ASSERT_TRUE(runs.has_value());
  EXPECT_EQ(runs->days(), (std::vector<std::uint16_t>{3649, 3649, 3650, 3650, 3650, 3650}));
  EXPECT_EQ(runs->chance(3651, 3649), 0.0);
}

}  // namespace
}  // namespace ovra
