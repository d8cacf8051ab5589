/*
 * Replays the journal on a fresh board to count starts and releases inside the review window, then
 * reads finished, overridden, stuck and stale tasks from the final board. insight() reduces those
 * results to one remark. Every given event is applied, with no cut at `at`, so the caller passes a
 * list that ends there, as Snapshot does.
 */
#include "board/weekly_review.h"

#include <cstdint>
#include <optional>

#include "board/board.h"
#include "board/calendar_days.h"

namespace ovra {

WeeklyReview::WeeklyReview(std::span<const JournalEvent> events, Date at, const Rhythm& rhythm,
                           const Calendar& calendar)
    : now(at) {
  const Date today = calendar.startOfDay(now);
  // Today is one of the counted days: with `days` at 7, the window starts six days before today
  // and the earlier one seven days before that.
  start = calendar_days::dayStartAdding(calendar, -(days - 1), today).value_or(now);
  const Date earlier = calendar_days::dayStartAdding(calendar, -days, start).value_or(now);

  Board board;
  for (const JournalEvent& event : events) {
    // Counting comes before apply(), while the item still shows the stage it is leaving. Older
    // events skip the counting but are still applied, as they build that state.
    if (event.at >= start) {
      if (const auto* moved = event.change.as<Change::Moved>()) {
        const auto found = board.items().find(moved->id);
        if (found != board.items().end()) {
          const Item& item = found->second;
          if (stage::isInProgress(moved->to) && !item.startedAt) ++started;
          if (moved->to == Stage::queue && stage::isInProgress(item.stage)) ++released;
        }
      }
    }
    board.apply(event);
  }

  for (Item& item : board.items(Stage::done)) {
    if (!item.finishedAt) continue;
    if (*item.finishedAt >= start) {
      finished.push_back(std::move(item));
    } else if (*item.finishedAt >= earlier) {
      ++finishedBefore;
    }
  }

  for (std::size_t i = 0; i < board.overrides.size(); ++i) {
    const Board::Override& o = board.overrides[i];
    if (!(o.at >= start)) continue;
    const auto live = board.items().find(o.itemID);
    // The number is the place in the board's full list, so skipped older overrides do not shift
    // it; a task no longer live gets an empty title.
    overrides.push_back({static_cast<std::int64_t>(i),
                         live != board.items().end() ? live->second.title() : std::string(), o.stage,
                         o.at, o.reason});
  }

  stuck = board.stuck(now, rhythm);

  // An unchecked day count may be any 64-bit number; its negation must not wrap.
  const std::optional<Date> staleLimit =
      rhythm.staleDays == INT64_MIN ? std::nullopt : calendar.addingDays(-rhythm.staleDays, now);
  // Without a limit, each task queued before now counts as stale.
  const Date staleBefore = staleLimit.value_or(now);
  for (Item& item : board.items(Stage::queue))
    if (item.enteredStageAt < staleBefore) staleQueue.push_back(std::move(item));
}

// The first matching rule wins: two releases against two finished tasks give Switching even when
// tasks are stuck.
WeeklyReview::Insight WeeklyReview::insight() const {
  const auto done = static_cast<std::int64_t>(finished.size());
  if (done == 0 && started == 0 && released == 0) return {Insight::Quiet{}};
  if (released >= 2 && released >= done) return {Insight::Switching{started, done, released}};
  if (!stuck.empty()) return {Insight::Stuck{static_cast<std::int64_t>(stuck.size())}};
  if (overrides.size() >= 3) return {Insight::OverLimit{static_cast<std::int64_t>(overrides.size())}};
  // An earlier count of zero offers nothing to compare with, so it falls through to Steady.
  if (finishedBefore > 0 && finishedBefore < done) return {Insight::Faster{done, finishedBefore}};
  if (done < finishedBefore) return {Insight::Slower{done, finishedBefore}};
  return {Insight::Steady{done}};
}

}  // namespace ovra
