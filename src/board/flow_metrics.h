// FlowMetrics: the flow statistics of one board at one moment, computed from
// the board's live tasks in its current limits epoch and never stored: which
// tasks finished (and how long they took, as percentiles), how many were
// finished on each of the last days, and whether the flow into work keeps
// pace with the flow out of it.
//
// Calendar days (where a day starts, how long it is) come from the calendar
// passed in; the stability window is 28 calendar days back from `now`.
// Removed tasks never count. Lists of tasks are sorted by finish moment; ties
// by UUID, so the result never depends on hash-map order. Never fails.
#ifndef OVRA_BOARD_FLOW_METRICS_H_
#define OVRA_BOARD_FLOW_METRICS_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "board/age_band.h"
#include "board/item.h"
#include "board/percentiles.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

class Board;

struct FlowMetrics {
  // Finished tasks of one calendar day.
  struct DailyCount {
    Date day = 0;  // the start of the day in the calendar
    std::int64_t count = 0;
    friend bool operator==(const DailyCount&, const DailyCount&) = default;
  };

  // Below this many finished tasks the board has little data.
  static constexpr std::int64_t enoughFinished = 10;
  // From this many finished tasks on, ages are judged against cycle times.
  static constexpr std::int64_t enoughForBands = 5;
  // Days in the sample window, today included.
  static constexpr std::int64_t sampleDays = 90;
  // Length of the stability window in calendar days.
  static constexpr std::int64_t stabilityDays = 28;

  // The moment described and a copy of the board's epoch start.
  Date now = 0;
  std::optional<Date> epochStart;
  // Done tasks that started within the epoch (at or after its start).
  std::vector<Item> finished;
  // Done tasks that finished within the epoch, started or not.
  std::vector<Item> completed;
  // Percentiles of the cycle times of `finished`, in seconds.
  std::optional<Percentiles<double>> cycleTimes;
  // One entry per calendar day of the sample window (at most 90, never
  // before the epoch's day), oldest first, today last.
  std::vector<DailyCount> dailyThroughput;
  // The counts of the whole days of dailyThroughput: without today and
  // without the epoch's first day when the epoch began after its midnight.
  std::vector<int> dailySamples;
  // Tasks started, and tasks finished, within the stability window.
  std::int64_t arrivals = 0;
  std::int64_t departures = 0;

  // The epoch is the board's epochStart, or `now` when it has none.
  FlowMetrics(const Board& board, Date now, const Calendar& calendar);

  bool hasLittleData() const { return static_cast<std::int64_t>(finished.size()) < enoughFinished; }
  bool canJudgeAge() const { return static_cast<std::int64_t>(finished.size()) >= enoughForBands; }
  // Arrivals at most departures plus a tolerance: 2 below 10 departures,
  // else a fifth of them (rounded down).
  bool isStable() const;
  // unknown while ages cannot be judged or the task has no age; otherwise
  // usual up to the median cycle time, attention up to the 85th percentile,
  // late beyond it.
  AgeBand ageBand(const Item& item) const;
};

}  // namespace ovra

#endif  // OVRA_BOARD_FLOW_METRICS_H_
