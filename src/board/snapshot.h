// Snapshot: a board as it stood at a chosen moment, made by replaying its
// journal events up to that moment on an empty board, with its flow metrics
// and weekly review as of that moment (computed on each request, with the
// standard rhythm, never the user's). Nothing is stored.
#ifndef OVRA_BOARD_SNAPSHOT_H_
#define OVRA_BOARD_SNAPSHOT_H_

#include <span>
#include <vector>

#include "board/board.h"
#include "board/flow_metrics.h"
#include "board/journal_event.h"
#include "board/weekly_review.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct Snapshot {
  Date now = 0;
  // The given events dated at or before `now`, in the given order.
  std::vector<JournalEvent> events;
  // Those events replayed on Board().
  Board board;

  // Never fails.
  Snapshot(std::span<const JournalEvent> events, Date at);

  FlowMetrics metrics(const Calendar& calendar) const;
  WeeklyReview review(const Calendar& calendar) const;
};

}  // namespace ovra

#endif  // OVRA_BOARD_SNAPSHOT_H_
