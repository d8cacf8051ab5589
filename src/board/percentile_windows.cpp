#include "board/percentile_windows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace ovra {
namespace {

using Sample = Percentiles<double>;

std::uint64_t rankIndex(std::size_t fraction, std::uint64_t size) {
  return Sample::index(Sample::kFractions[fraction], static_cast<std::size_t>(size));
}

}  // namespace

PercentileWindows::PercentileWindows(std::vector<double> sorted) : size_(sorted.size()) {
  if (sorted.empty()) return;
  // The whole sample is one window, cut as any windows grown too long.
  windows_.push_back(Window{0, std::move(sorted)});
  cutAroundRanks();
}

void PercentileWindows::insert(double value) {
  if (windows_.empty()) {
    // An empty sample is held whole, and so is a sample of one.
    if (size_ == 0) windows_.push_back(Window{0, {value}});
    ++size_;
    return;
  }
  // The value's place in the sorted sample is after every element not above
  // it. Below a window's first value, that place is before the window (or
  // its first, when the window starts the sample); at or above its last,
  // after it (or its last, when the window ends the sample); otherwise
  // within it.
  for (Window& window : windows_) {
    const bool below = value < window.values.front();
    const bool above = !(value < window.values.back());
    if (below && window.first > 0) {
      ++window.first;
    } else if (below || !above || window.first + window.values.size() == size_) {
      window.values.insert(std::upper_bound(window.values.begin(), window.values.end(), value), value);
    }
  }
  ++size_;
  bound();
}

void PercentileWindows::bound() {
  std::uint64_t held = 0;
  for (const Window& window : windows_) held += window.values.size();
  if (held <= kMaxHeld) return;
  cutAroundRanks();
}

void PercentileWindows::cutAroundRanks() {
  // The ranks ascend with their fractions, so the spans around them come in
  // order and merge where they meet.
  std::vector<Window> cut;
  for (std::size_t fraction = 0; fraction < std::size(Sample::kFractions); ++fraction) {
    const std::uint64_t rank = rankIndex(fraction, size_);
    const auto holds = std::find_if(windows_.begin(), windows_.end(), [&](const Window& window) {
      return rank >= window.first && rank - window.first < window.values.size();
    });
    if (holds == windows_.end()) {
      // They no longer answer: nothing is kept that could.
      windows_.clear();
      return;
    }
    const std::uint64_t first = std::max(holds->first, rank > kMargin ? rank - kMargin : 0);
    const std::uint64_t end = std::min<std::uint64_t>(holds->first + holds->values.size(), rank + kMargin + 1);
    const auto from = holds->values.begin() + static_cast<std::ptrdiff_t>(first - holds->first);
    const auto to = holds->values.begin() + static_cast<std::ptrdiff_t>(end - holds->first);
    if (!cut.empty() && first <= cut.back().first + cut.back().values.size()) {
      Window& last = cut.back();
      const std::uint64_t lastEnd = last.first + last.values.size();
      if (end > lastEnd) last.values.insert(last.values.end(), to - static_cast<std::ptrdiff_t>(end - lastEnd), to);
    } else {
      cut.push_back(Window{first, std::vector<double>(from, to)});
    }
  }
  windows_ = std::move(cut);
}

const double* PercentileWindows::at(std::uint64_t index) const {
  for (const Window& window : windows_) {
    if (index >= window.first && index - window.first < window.values.size()) {
      return &window.values[index - window.first];
    }
  }
  return nullptr;
}

bool PercentileWindows::answers() const {
  for (std::size_t fraction = 0; size_ > 0 && fraction < std::size(Sample::kFractions); ++fraction) {
    if (at(rankIndex(fraction, size_)) == nullptr) return false;
  }
  return true;
}

std::optional<Percentiles<double>> PercentileWindows::percentiles() const {
  if (size_ == 0) return std::nullopt;
  std::array<double, 3> ranks{};
  for (std::size_t fraction = 0; fraction < ranks.size(); ++fraction) {
    const double* value = at(rankIndex(fraction, size_));
    if (value == nullptr) return std::nullopt;
    ranks[fraction] = *value;
  }
  return Sample{ranks[0], ranks[1], ranks[2]};
}

void PercentileWindows::encode(BinaryWriter& out) const {
  out.count(size_);
  out.count(windows_.size());
  for (const Window& window : windows_) {
    out.count(window.first);
    out.count(window.values.size());
    for (double value : window.values) out.number(value);
  }
}

PercentileWindows PercentileWindows::decode(BinaryReader& in) {
  PercentileWindows read;
  read.size_ = in.index();
  // A window takes its first index, its length and at least one value.
  const std::uint64_t windows = in.count(10);
  if (windows > std::size(Sample::kFractions)) throw BinaryReader::Malformed{};
  std::uint64_t end = 0;
  for (std::uint64_t w = 0; w < windows; ++w) {
    Window window;
    window.first = in.index();
    const std::uint64_t length = in.count(8);
    if (length == 0 || window.first < end || length > read.size_ || window.first > read.size_ - length) {
      throw BinaryReader::Malformed{};
    }
    window.values.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) {
      const double value = in.number();
      const bool ascends = window.values.empty()
                               ? read.windows_.empty() || read.windows_.back().values.back() <= value
                               : window.values.back() <= value;
      if (!ascends) throw BinaryReader::Malformed{};
      window.values.push_back(value);
    }
    end = window.first + length;
    read.windows_.push_back(std::move(window));
  }
  return read;
}

}  // namespace ovra
