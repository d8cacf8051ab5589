// Percentiles: the 50th, 85th and 95th nearest-rank percentiles of a sample,
// the one summary every flow statistic and forecast reports. Used with
// numbers of seconds (cycle times) and whole days (forecasts).
//
// Nearest rank: for a fraction q of a sorted sample of n elements the element
// at index ⌈n × q⌉ − 1, clamped into 0 ... n − 1. So for n = 10 the three
// percentiles are the 5th, 9th and 10th smallest elements, for n = 3 the 2nd,
// 3rd and 3rd. An empty sample has no percentiles.
#ifndef OVRA_BOARD_PERCENTILES_H_
#define OVRA_BOARD_PERCENTILES_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace ovra {

template <typename T>
struct Percentiles {
  T p50{};
  T p85{};
  T p95{};

  // The percentiles of `sample` (in any order); absent when it is empty.
  static std::optional<Percentiles> make(std::vector<T> sample) {
    if (sample.empty()) return std::nullopt;
    std::sort(sample.begin(), sample.end());
    return ofSorted(sample);
  }

  // The percentiles of a sample already sorted ascending; absent when empty.
  static std::optional<Percentiles> ofSorted(const std::vector<T>& sorted) {
    if (sorted.empty()) return std::nullopt;
    return Percentiles{rank(kFractions[0], sorted), rank(kFractions[1], sorted), rank(kFractions[2], sorted)};
  }

  // The element at the nearest rank for fraction `q` of a sample sorted
  // ascending (a whole list or a part of one). The sample must not be empty.
  static const T& rank(double q, std::span<const T> sorted) { return sorted[index(q, sorted.size())]; }

  // The index of that element in a sorted sample of `n` elements (n >= 1).
  static std::size_t index(double q, std::size_t n) {
    const double size = static_cast<double>(n);
    const double k = std::ceil(size * q) - 1;
    if (k >= size - 1) return n - 1;
    if (k > 0) return static_cast<std::size_t>(k);
    return 0;
  }

  // The three fractions, in the order of the fields.
  static constexpr double kFractions[3] = {0.5, 0.85, 0.95};

  friend bool operator==(const Percentiles&, const Percentiles&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_PERCENTILES_H_
