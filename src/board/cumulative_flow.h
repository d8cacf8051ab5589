// CumulativeFlow: the data of a cumulative flow diagram: for each day of a
// window, how many live tasks stood in each stage at the end of that day,
// from a replay of the board's journal events on an empty board.
//
// The window holds `days` calendar days ending today (the day of `now`),
// shortened to begin on the day of the first event. Events are applied in
// list order; one listed out of time order waits until the walk reaches its
// successors' day. Days come from the calendar passed in. Never fails.
#ifndef OVRA_BOARD_CUMULATIVE_FLOW_H_
#define OVRA_BOARD_CUMULATIVE_FLOW_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "board/journal_event.h"
#include "model/stage.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct CumulativeFlow {
  struct Point {
    Date day = 0;  // the start of a day in the calendar
    Stage stage = Stage::queue;
    std::int64_t count = 0;  // live tasks in that stage at the end of the day
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct PointHash {
    std::size_t operator()(const Point& point) const;
  };

  // Four points per day, in stage order queue, active, waiting, done, oldest
  // day first. Empty without events or when `days` < 1.
  static std::vector<Point> points(std::span<const JournalEvent> events, Date now, std::int64_t days,
                                   const Calendar& calendar);
};

}  // namespace ovra

#endif  // OVRA_BOARD_CUMULATIVE_FLOW_H_
