// Monte-Carlo forecasts from a board's own history: each simulated day draws
// one day's throughput uniformly from the daily samples of FlowMetrics, and
// many simulated futures give percentiles.
//
// Forecast answers two single questions (days until n more tasks are done,
// tasks done within d days). ForecastRuns simulates once for a whole set of
// task counts and keeps every future's answer in one flat table of 16-bit
// day cells, from which percentiles and chances of any of those counts are
// read.
//
// Every operation draws from the generator it is given (changed in place),
// in a fixed order, so the same generator state gives the same result on
// every machine. None of them throws: a table that would pass
// `Forecast::maxCells`, or memory that runs out, gives no answer. A simulated
// future never runs longer
// than `Forecast::horizonDays`; one still short of its goal then reports that
// many days.
#ifndef OVRA_BOARD_FORECAST_H_
#define OVRA_BOARD_FORECAST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "board/percentiles.h"
#include "board/seeded_generator.h"

namespace ovra {

struct Forecast {
  // The standard number of simulated futures.
  static constexpr std::int64_t defaultTrials = 10000;
  // The longest simulated future, in days.
  static constexpr int horizonDays = 3650;
  // The most answers (counts × trials) one operation keeps, far above
  // ordinary use (2,000 counts × 10,000 trials is 2 × 10^7): past it the
  // memory alone would take gigabytes.
  static constexpr std::uint64_t maxCells = std::uint64_t{1} << 28;

  // Numbers of tasks finished within some days: p50 is reached in half of
  // the futures, p85 in 85 % and p95 in 95 % of them (p95 ≤ p85 ≤ p50).
  struct Confidence {
    std::int64_t p50 = 0;
    std::int64_t p85 = 0;
    std::int64_t p95 = 0;
    friend bool operator==(const Confidence&, const Confidence&) = default;
  };

  // Days needed to finish `count` more tasks. A count ≤ 0 gives 0, 0, 0
  // whatever the rest; otherwise absent when no sample is above 0 (also for
  // no samples), `trials` ≤ 0 or past maxCells, or memory runs out. Each
  // future records the day (1 ... horizon) on which its running total first
  // reached `count`.
  template <RandomSource G>
  static std::optional<Percentiles<int>> daysToFinish(std::int64_t count,
                                                      const std::vector<int>& dailySamples,
                                                      std::int64_t trials, G& generator);

  // Tasks finished within `days`: the sum of exactly `days` draws per future.
  // Absent when `days` ≤ 0, `trials` ≤ 0 or past maxCells, memory runs out,
  // or there are no samples; samples
  // that are all 0 give 0 tasks. The confident numbers come from the low end
  // of the sorted sums (ranks 0.5, 0.15 and 0.05).
  template <RandomSource G>
  static std::optional<Confidence> itemsWithin(std::int64_t days,
                                               const std::vector<int>& dailySamples,
                                               std::int64_t trials, G& generator);

  // Reserves room for `trials` records; false when memory runs out.
  template <typename T>
  static bool reserved(std::vector<T>& records, std::int64_t trials) {
    try {
      records.reserve(static_cast<std::size_t>(trials));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // True when some sample is above 0, so a future can progress at all.
  static bool canProgress(const std::vector<int>& dailySamples);

  // True when `columns` × `trials` answers stay within maxCells (computed
  // without wrapping). Beyond that an operation gives no answer.
  static bool fits(std::uint64_t columns, std::int64_t trials);
};

class ForecastRuns {
 public:
  // The table for the distinct `counts` that are ≥ 1 (duplicates merge).
  // Absent when no count remains, `trials` < 1, no sample is above 0, the
  // table (counts × trials cells) would pass Forecast::maxCells, or memory
  // runs out.
  // Futures t = 0 ..< trials run one after another with the one generator;
  // each draws day after day, records the day for every count not yet
  // reached that its total now reaches (one good day may reach several),
  // and stops when all are reached or at the horizon. Cells start at the
  // horizon, so an unreached count reads as the horizon.
  template <RandomSource G>
  static std::optional<ForecastRuns> make(const std::vector<std::int64_t>& counts,
                                          const std::vector<int>& dailySamples,
                                          std::int64_t trials, G& generator);

  // The simulated counts, ascending.
  const std::vector<std::int64_t>& counts() const { return counts_; }
  std::int64_t trials() const { return trials_; }
  // The day table: the cell of count position j and trial t is at index
  // t + trials × j, holding the day (1 ... horizon) on which that future
  // first reached that count.
  const std::vector<std::uint16_t>& days() const { return days_; }
  // The position of each count in counts().
  const std::unordered_map<std::int64_t, std::size_t>& index() const { return index_; }

  // Nearest-rank percentiles of the days to reach `count` over all futures;
  // absent when `count` was not simulated (or memory runs out).
  std::optional<Percentiles<int>> percentiles(std::int64_t count) const;
  // The share (0 ... 1) of futures that reached `count` within `days` days;
  // absent when `count` was not simulated.
  std::optional<double> chance(std::int64_t count, std::int64_t days) const;

  friend bool operator==(const ForecastRuns& a, const ForecastRuns& b) {
    return a.counts_ == b.counts_ && a.trials_ == b.trials_ && a.days_ == b.days_;
  }

 private:
  ForecastRuns(std::vector<std::int64_t> counts, std::int64_t trials);
  // The table with every cell at the horizon; absent when memory runs out.
  static std::optional<ForecastRuns> table(std::vector<std::int64_t> counts, std::int64_t trials);
  // The cells of one column, or null when `count` was not simulated.
  const std::uint16_t* column(std::int64_t count) const;

  std::vector<std::int64_t> counts_;
  std::int64_t trials_ = 0;
  std::vector<std::uint16_t> days_;
  std::unordered_map<std::int64_t, std::size_t> index_;
};

// --- Implementation of the templates ---

template <RandomSource G>
std::optional<Percentiles<int>> Forecast::daysToFinish(std::int64_t count,
                                                       const std::vector<int>& dailySamples,
                                                       std::int64_t trials, G& generator) {
  if (count <= 0) return Percentiles<int>{0, 0, 0};
  if (!canProgress(dailySamples) || trials <= 0 || !fits(1, trials)) return std::nullopt;
  const std::uint64_t n = dailySamples.size();
  std::vector<int> records;
  if (!reserved(records, trials)) return std::nullopt;
  for (std::int64_t t = 0; t < trials; ++t) {
    std::int64_t total = 0;
    int day = 0;
    do {
      total += dailySamples[uniformIndex(generator, n)];
      ++day;
    } while (total < count && day < horizonDays);
    records.push_back(day);
  }
  return Percentiles<int>::make(std::move(records));
}

template <RandomSource G>
std::optional<Forecast::Confidence> Forecast::itemsWithin(std::int64_t days,
                                                          const std::vector<int>& dailySamples,
                                                          std::int64_t trials, G& generator) {
  if (days <= 0 || trials <= 0 || dailySamples.empty() || !fits(1, trials)) return std::nullopt;
  const std::uint64_t n = dailySamples.size();
  std::vector<std::int64_t> records;
  if (!reserved(records, trials)) return std::nullopt;
  for (std::int64_t t = 0; t < trials; ++t) {
    std::int64_t total = 0;
    for (std::int64_t d = 0; d < days; ++d) total += dailySamples[uniformIndex(generator, n)];
    records.push_back(total);
  }
  std::sort(records.begin(), records.end());
  using P = Percentiles<std::int64_t>;
  return Confidence{P::rank(0.5, records), P::rank(0.15, records), P::rank(0.05, records)};
}

template <RandomSource G>
std::optional<ForecastRuns> ForecastRuns::make(const std::vector<std::int64_t>& counts,
                                               const std::vector<int>& dailySamples,
                                               std::int64_t trials, G& generator) {
  std::vector<std::int64_t> kept;
  for (std::int64_t c : counts)
    if (c >= 1) kept.push_back(c);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  if (kept.empty() || trials < 1 || !Forecast::canProgress(dailySamples) ||
      !Forecast::fits(kept.size(), trials))
    return std::nullopt;

  std::optional<ForecastRuns> made = table(std::move(kept), trials);
  if (!made) return std::nullopt;
  ForecastRuns& runs = *made;
  const std::vector<std::int64_t>& goals = runs.counts_;
  const std::size_t columns = goals.size();
  const std::uint64_t n = dailySamples.size();
  std::uint16_t* cells = runs.days_.data();
  const auto stride = static_cast<std::size_t>(trials);
  for (std::size_t t = 0; t < stride; ++t) {
    std::int64_t total = 0;
    std::size_t next = 0;
    int day = 0;
    while (next < columns && day < Forecast::horizonDays) {
      total += dailySamples[uniformIndex(generator, n)];
      ++day;
      while (next < columns && total >= goals[next]) {
        cells[t + stride * next] = static_cast<std::uint16_t>(day);
        ++next;
      }
    }
  }
  return made;
}

}  // namespace ovra

#endif  // OVRA_BOARD_FORECAST_H_
