// PercentileWindows: the exact percentiles (percentiles.h) of a sample that
// only grows, kept without the sample: its length and, around each of the
// three nearest ranks, a window of its sorted values kMargin wide on either
// side. A few kilobytes stand for a sample of any length.
//
// An insertion places the value among the windows by comparison alone: a
// value below a window moves it one index up, one inside it joins it, one
// above leaves it; a window that starts or ends the sample takes in a value
// beyond it. Each insertion moves a rank by at most one index, so the windows
// answer for at least kMargin insertions after they were cut, and answers()
// tells whether they still do; they are cut again from the whole sample when
// they no longer do. They grow by at most one value per insertion, and hold
// at most kMaxHeld values: beyond, they are cut again around the ranks from
// the values they hold, or, when a rank lies outside them, dropped (they then
// answer no more).
//
// Values are numbers that are not NaN (cycle times never are). The binary
// form (encode, decode) is checked as it is read: decode() throws
// BinaryReader::Malformed on anything that is not such a form.
#ifndef OVRA_BOARD_PERCENTILE_WINDOWS_H_
#define OVRA_BOARD_PERCENTILE_WINDOWS_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "board/percentiles.h"
#include "journal/binary_form.h"

namespace ovra {

class PercentileWindows {
 public:
  // Values kept on either side of each rank, and held at most.
  static constexpr std::uint64_t kMargin = 256;
  static constexpr std::uint64_t kMaxHeld = 12 * kMargin + 6;

  // The empty sample.
  PercentileWindows() = default;
  // The windows of `sorted`, a whole sample sorted ascending.
  explicit PercentileWindows(std::vector<double> sorted);

  // The sample with `value` added.
  void insert(double value);

  // The length of the whole sample.
  std::uint64_t size() const { return size_; }
  // Whether every rank still lies within a window (always for the empty
  // sample).
  bool answers() const;
  // The sample's percentiles: absent when it is empty or no longer answers.
  std::optional<Percentiles<double>> percentiles() const;

  void encode(BinaryWriter& out) const;
  static PercentileWindows decode(BinaryReader& in);

  friend bool operator==(const PercentileWindows&, const PercentileWindows&) = default;

 private:
  // The values at indexes first ... first + values.size() - 1 of the sorted
  // sample.
  struct Window {
    std::uint64_t first = 0;
    std::vector<double> values;
    friend bool operator==(const Window&, const Window&) = default;
  };

  // The element at `index` of the sorted sample, when a window holds it.
  const double* at(std::uint64_t index) const;
  // Holds the windows to kMaxHeld values.
  void bound();
  // The windows around the ranks as they now stand, kMargin wide on either
  // side, from the values held; none once a rank lies outside them.
  void cutAroundRanks();

  std::uint64_t size_ = 0;
  std::vector<Window> windows_;  // disjoint, ascending, none empty
};

}  // namespace ovra

#endif  // OVRA_BOARD_PERCENTILE_WINDOWS_H_
