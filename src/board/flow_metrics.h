// FlowMetrics: the flow statistics of one board at one moment, computed from
// the board's live tasks in its current limits epoch and never stored: which
// tasks finished (and how long they took, as percentiles), how many were
// finished on each of the last days, and whether the flow into work keeps
// pace with the flow out of it.
//
// Calendar days (where a day starts, how long it is) come from the calendar
// passed in; the stability window is 28 calendar days back from `now`.
// Removed tasks never count. Task lists are sorted by finish moment; ties by
// UUID, so the result never depends on hash-map order. Never fails.
//
// Of an open part (Board::openPart), whose done tasks are not held: the
// number of finished tasks and the cycle times are the whole board's, from
// its cut, while the cut knows them (Board::Cut::finished, and its windows
// answer); there are no task lists, and the day counts, arrivals and
// departures are those of no task.
//
// A value whose task lists are immutable and shared between copies, so
// copying is cheap. The lists depend on the board's epoch only, not on the
// moment: at() gives the metrics of the same board at another moment (the
// entries of a widget timeline) sharing them, for the cost of the day counts
// alone.
#ifndef OVRA_BOARD_FLOW_METRICS_H_
#define OVRA_BOARD_FLOW_METRICS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "board/age_band.h"
#include "board/item.h"
#include "board/percentiles.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

class Board;

class FlowMetrics {
 public:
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

  // The metrics of `board` at `now`. The epoch is the board's epochStart, or
  // `now` when it has none.
  FlowMetrics(const Board& board, Date now, const Calendar& calendar);

  // The metrics of the same board at another moment. Equal to constructing
  // them from the board, which must still hold the same tasks (a board
  // without an epoch has no tasks, so its lists stay empty).
  FlowMetrics at(Date now, const Calendar& calendar) const;

  // The moment described and a copy of the board's epoch start.
  Date now() const { return now_; }
  const std::optional<Date>& epochStart() const { return shared_->epochStart; }
  // Done tasks that started within the epoch (at or after its start).
  const std::vector<Item>& finished() const { return shared_->finished; }
  // Done tasks that finished within the epoch, started or not.
  const std::vector<Item>& completed() const { return shared_->completed; }
  // Percentiles of the cycle times of `finished`, in seconds.
  const std::optional<Percentiles<double>>& cycleTimes() const { return shared_->cycleTimes; }
  // One entry per calendar day of the sample window (at most 90, never
  // before the epoch's day), oldest first, today last.
  const std::vector<DailyCount>& dailyThroughput() const { return dailyThroughput_; }
  // The counts of the whole days of dailyThroughput: without today and
  // without the epoch's first day when the epoch began after its midnight.
  const std::vector<int>& dailySamples() const { return dailySamples_; }
  // Tasks started, and tasks finished, within the stability window.
  std::int64_t arrivals() const { return arrivals_; }
  std::int64_t departures() const { return departures_; }

  // The number of finished tasks (of finished(), or of an open part's whole
  // board).
  std::int64_t finishedCount() const { return shared_->finishedCount; }
  bool hasLittleData() const { return finishedCount() < enoughFinished; }
  bool canJudgeAge() const { return finishedCount() >= enoughForBands; }
  // Whether a task counts among finished() of a board whose epoch starts at
  // `epoch`: done, and started at or after it.
  static bool finishedWithin(const Item& item, Date epoch);
  // Arrivals at most departures plus a tolerance: 2 below 10 departures,
  // else a fifth of them (rounded down).
  bool isStable() const { return isStable(arrivals_, departures_); }
  static bool isStable(std::int64_t arrivals, std::int64_t departures);
  // unknown while ages cannot be judged or the task has no age; otherwise
  // usual up to the median cycle time, attention up to the 85th percentile,
  // late beyond it.
  AgeBand ageBand(const Item& item) const;

 private:
  // What depends on the board's epoch only.
  struct Shared {
    std::optional<Date> epochStart;
    std::vector<Item> finished;
    std::vector<Item> completed;
    std::int64_t finishedCount = 0;
    std::optional<Percentiles<double>> cycleTimes;
    // The finish moments of `completed`, in its order (ascending).
    std::vector<Date> finishes;
    // The start moments of all live tasks that have one, ascending.
    std::vector<Date> starts;
  };

  // `previous` (metrics of the same tasks in the same calendar) lends its
  // day starts when it has the same today.
  FlowMetrics(std::shared_ptr<const Shared> shared, Date now, const Calendar& calendar,
              const FlowMetrics* previous);
  static std::shared_ptr<const Shared> share(const Board& board, Date now);

  std::shared_ptr<const Shared> shared_;
  Date now_ = 0;
  Calendar calendar_;
  Date today_ = 0;
  // The start of the day after today; absent when the calendar cannot say.
  std::optional<Date> end_;
  std::vector<DailyCount> dailyThroughput_;
  std::vector<int> dailySamples_;
  std::int64_t arrivals_ = 0;
  std::int64_t departures_ = 0;
};

}  // namespace ovra

#endif  // OVRA_BOARD_FLOW_METRICS_H_
