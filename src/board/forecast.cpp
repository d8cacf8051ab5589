/*
 * Holds the part of the forecast that needs no generator: the checks that gate a run, the
 * allocation of the day table and the reads from it. ForecastRuns::make calls canProgress and fits
 * before table, then fills the cells future by future. Later reads find a column through the index
 * and scan its contiguous run of trials_ cells.
 */
#include "board/forecast.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace ovra {

bool Forecast::canProgress(const std::vector<int>& dailySamples) {
  return std::any_of(dailySamples.begin(), dailySamples.end(), [](int s) { return s > 0; });
}

bool Forecast::fits(std::uint64_t columns, std::int64_t trials) {
  // A negative number would turn into a huge unsigned one in the cast below.
  if (trials < 0) return false;
  const unsigned __int128 cells =
      static_cast<unsigned __int128>(columns) * static_cast<std::uint64_t>(trials);
  return cells <= maxCells;
}

ForecastRuns::ForecastRuns(std::vector<std::int64_t> counts, std::int64_t trials)
    : counts_(std::move(counts)), trials_(trials) {
  // 64-bit product: counts × trials never wraps before the allocation.
  const std::uint64_t cells =
      static_cast<std::uint64_t>(counts_.size()) * static_cast<std::uint64_t>(trials_);
  // The horizon, 3650, fits a 16-bit cell.
  days_.assign(static_cast<std::size_t>(cells), static_cast<std::uint16_t>(Forecast::horizonDays));
  index_.reserve(counts_.size());
  // Position j is also the column number, so counts_ must keep its order from here on.
  for (std::size_t j = 0; j < counts_.size(); ++j) index_.emplace(counts_[j], j);
}

std::optional<ForecastRuns> ForecastRuns::table(std::vector<std::int64_t> counts,
                                                std::int64_t trials) {
  try {
    return ForecastRuns(std::move(counts), trials);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

const std::uint16_t* ForecastRuns::column(std::int64_t count) const {
  const auto found = index_.find(count);
  if (found == index_.end()) return nullptr;
  // With 10000 trials, the count at position 2 starts at cell 20000.
  return days_.data() + static_cast<std::size_t>(trials_) * found->second;
}

std::optional<Percentiles<int>> ForecastRuns::percentiles(std::int64_t count) const {
  const std::uint16_t* cells = column(count);
  if (cells == nullptr) return std::nullopt;
  try {
    // Widens the cells into a copy, so the table keeps its future-by-future order.
    std::vector<int> sample(cells, cells + trials_);
    return Percentiles<int>::make(std::move(sample));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<double> ForecastRuns::chance(std::int64_t count, std::int64_t days) const {
  const std::uint16_t* cells = column(count);
  if (cells == nullptr) return std::nullopt;
  const auto reached = std::count_if(cells, cells + trials_,
                                     [days](std::uint16_t d) { return d <= days; });
  // With 4 futures of which 3 took at most `days`, this gives 0.75; make admits no table with
  // fewer than 1 trial, so the divisor is not zero.
  return static_cast<double>(reached) / static_cast<double>(trials_);
}

}  // namespace ovra
