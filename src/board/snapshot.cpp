/*
 * Filters the journal once; metrics then read the replayed board, while the review replays the
 * kept events itself.
 */
#include "board/snapshot.h"

#include "board/rhythm.h"

namespace ovra {

Snapshot::Snapshot(std::span<const JournalEvent> all, Date at) : now(at) {
  for (const JournalEvent& event : all) {
    // The negated test also drops an event whose date is NaN.
    if (!(event.at <= now)) continue;
    events.push_back(event);
    board.apply(event);
  }
}

FlowMetrics Snapshot::metrics(const Calendar& calendar) const { return FlowMetrics(board, now, calendar); }

WeeklyReview Snapshot::review(const Calendar& calendar) const {
  return WeeklyReview(events, now, Rhythm::standard(), calendar);
}

}  // namespace ovra
