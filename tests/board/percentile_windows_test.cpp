// Percentiles of a growing sample kept as windows around the ranks: they are
// the whole sample's percentiles for as long as they say they answer, and a
// damaged form is refused.
#include "board/percentile_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ovra {
namespace {

// Nearest rank over the whole sample, sorted ascending, computed here
// without the windows.
std::optional<Percentiles<double>> wholePercentiles(const std::vector<double>& sample) {
  if (sample.empty()) return std::nullopt;
  auto at = [&](double q) {
    const double n = static_cast<double>(sample.size());
    const double rank = std::clamp(std::ceil(n * q), 1.0, n);
    return sample[static_cast<std::size_t>(rank) - 1];
  };
  return Percentiles<double>{at(0.5), at(0.85), at(0.95)};
}

// Adds `value` to the sorted `sample`.
void add(std::vector<double>& sample, double value) {
  sample.insert(std::upper_bound(sample.begin(), sample.end(), value), value);
}

PercentileWindows roundTrip(const PercentileWindows& windows) {
  std::string bytes;
  BinaryWriter out(bytes);
  windows.encode(out);
  BinaryReader in(bytes);
  PercentileWindows read = PercentileWindows::decode(in);
  EXPECT_TRUE(in.atEnd());
  return read;
}

// Samples of many lengths, of spread and of repeated values, grown by up to
// kMargin values below, among and above them: after every insertion the
// windows give the whole sample's percentiles, and read back as written.
TEST(PercentileWindowsTest, AGrowingSampleKeepsTheWholeSamplesPercentiles) {
  struct Case {
    std::size_t length;
    int distinct;  // values drawn from 0 ... distinct - 1 (0: any double in a range)
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 3}, {10, 0}, {300, 4}, {700, 0}, {5000, 0}, {5000, 7}};
  std::mt19937 random(17);
  for (const Case& c : cases) {
    auto draw = [&]() -> double {
      if (c.distinct > 0) return static_cast<double>(random() % static_cast<unsigned>(c.distinct));
      return std::uniform_real_distribution<double>(-10, 1e6)(random);
    };
    std::vector<double> sample;
    for (std::size_t i = 0; i < c.length; ++i) sample.push_back(draw());
    std::sort(sample.begin(), sample.end());
    PercentileWindows windows(sample);
    EXPECT_EQ(windows.percentiles(), wholePercentiles(sample)) << c.length;
    for (std::uint64_t i = 0; i < PercentileWindows::kMargin; ++i) {
      // Now and then far below or above everything, else among the values.
      const double value = i % 5 == 0 ? -1e9 : i % 5 == 1 ? 1e9 : draw();
      add(sample, value);
      windows.insert(value);
      ASSERT_TRUE(windows.answers()) << c.length << " after " << i + 1;
      ASSERT_EQ(windows.percentiles(), wholePercentiles(sample)) << c.length << " after " << i + 1;
    }
    EXPECT_EQ(windows.size(), sample.size());
    EXPECT_EQ(roundTrip(windows), windows);
  }
}

// Values only ever above the windows move the ranks out of them: the windows
// then say they no longer answer rather than give a wrong percentile.
TEST(PercentileWindowsTest, ASampleThatOutgrowsItsWindowsSaysSo) {
  std::vector<double> sample;
  for (int i = 0; i < 10000; ++i) sample.push_back(i);
  PercentileWindows windows(sample);
  for (std::uint64_t i = 0; i < 4 * PercentileWindows::kMargin; ++i) {
    windows.insert(20000.0 + static_cast<double>(i));
    add(sample, 20000.0 + static_cast<double>(i));
    if (windows.answers()) {
      ASSERT_EQ(windows.percentiles(), wholePercentiles(sample)) << i;
    }
  }
  EXPECT_FALSE(windows.answers());
  EXPECT_EQ(windows.percentiles(), std::nullopt);
}

// Many values among the ranks (a run of equal cycle times) would widen the
// windows by one each: they hold at most kMaxHeld values, and still give the
// whole sample's percentiles.
TEST(PercentileWindowsTest, ManyInsertionsKeepTheWindowsBounded) {
  std::mt19937 random(5);
  std::vector<double> sample;
  for (int i = 0; i < 2000; ++i) sample.push_back(std::uniform_real_distribution<double>(0, 1000)(random));
  std::sort(sample.begin(), sample.end());
  PercentileWindows windows(sample);
  for (int i = 0; i < 6000; ++i) {
    const double value = i % 3 == 0 ? 500.0 : std::uniform_real_distribution<double>(400, 1000)(random);
    add(sample, value);
    windows.insert(value);
    if (windows.answers()) {
      ASSERT_EQ(windows.percentiles(), wholePercentiles(sample)) << i;
    }
  }
  EXPECT_TRUE(windows.answers());
  std::string bytes;
  BinaryWriter out(bytes);
  windows.encode(out);
  // Eight bytes a value, and a few for the lengths and positions.
  EXPECT_LE(bytes.size(), PercentileWindows::kMaxHeld * 8 + 64);
  EXPECT_EQ(roundTrip(windows), windows);
}

// Forms that no encoding writes: each is refused as malformed.
TEST(PercentileWindowsTest, DamagedFormsAreRefused) {
  struct Window {
    std::uint64_t first;
    std::vector<double> values;
  };
  struct Form {
    const char* what;
    std::uint64_t size;
    std::vector<Window> windows;
  };
  const Form forms[] = {
      {"values out of order", 5, {{0, {1, 3, 2}}}},
      {"windows out of order", 10, {{0, {5, 6}}, {4, {1, 2}}}},
      {"overlapping windows", 10, {{0, {1, 2, 3}}, {2, {3, 4}}}},
      {"a window past the sample", 3, {{2, {1, 2}}}},
      {"an empty window", 3, {{0, {}}}},
      {"four windows", 20, {{0, {1}}, {2, {2}}, {4, {3}}, {6, {4}}}},
  };
  for (const Form& form : forms) {
    std::string bytes;
    BinaryWriter out(bytes);
    out.count(form.size);
    out.count(form.windows.size());
    for (const Window& window : form.windows) {
      out.count(window.first);
      out.count(window.values.size());
      for (double value : window.values) out.number(value);
    }
    BinaryReader in(bytes);
    EXPECT_THROW(PercentileWindows::decode(in), BinaryReader::Malformed) << form.what;
  }
}

}  // namespace
}  // namespace ovra
