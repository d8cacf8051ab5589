// WeeklyReview: a board's last seven calendar days (today and the six before)
// against the seven days before them, from a replay of its journal: tasks
// finished, first starts, tasks sent back to the queue, moves past a limit,
// stuck tasks and stale queue tasks, with one headline insight.
//
// Days come from the calendar passed in. Staleness here counts calendar days
// and a task is stale only strictly past the threshold (triage counts fixed
// days and from the threshold on). Never fails.
#ifndef OVRA_BOARD_WEEKLY_REVIEW_H_
#define OVRA_BOARD_WEEKLY_REVIEW_H_

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "board/item.h"
#include "board/journal_event.h"
#include "board/rhythm.h"
#include "model/stage.h"
#include "platform/calendar.h"
#include "platform/date.h"

namespace ovra {

struct WeeklyReview {
  static constexpr std::int64_t days = 7;

  // One move past a limit within the week.
  struct Override {
    std::int64_t id = 0;  // position in the board's overrides over the whole history
    std::string title;    // the task's title while it is live, else empty
    Stage stage = Stage::queue;
    Date at = 0;
    std::string reason;
    friend bool operator==(const Override&, const Override&) = default;
  };

  // The headline of a week, the first rule that matches in this order.
  struct Insight {
    struct Switching {
      std::int64_t started, finished, released;
      friend bool operator==(const Switching&, const Switching&) = default;
    };
    struct Stuck {
      std::int64_t count;
      friend bool operator==(const Stuck&, const Stuck&) = default;
    };
    struct OverLimit {
      std::int64_t count;
      friend bool operator==(const OverLimit&, const OverLimit&) = default;
    };
    struct Faster {
      std::int64_t finished, before;
      friend bool operator==(const Faster&, const Faster&) = default;
    };
    struct Slower {
      std::int64_t finished, before;
      friend bool operator==(const Slower&, const Slower&) = default;
    };
    struct Steady {
      std::int64_t finished;
      friend bool operator==(const Steady&, const Steady&) = default;
    };
    struct Quiet {
      friend bool operator==(const Quiet&, const Quiet&) = default;
    };
    using Case = std::variant<Switching, Stuck, OverLimit, Faster, Slower, Steady, Quiet>;
    Case value;
    friend bool operator==(const Insight&, const Insight&) = default;
  };

  Date start = 0;  // the start of today minus 6 calendar days
  Date now = 0;
  // Done tasks finished within the week, most recently done first.
  std::vector<Item> finished;
  // Done tasks finished within the 7 days before the week.
  std::int64_t finishedBefore = 0;
  // Tasks started for the first time within the week.
  std::int64_t started = 0;
  // Tasks sent back from active or waiting to the queue within the week.
  std::int64_t released = 0;
  std::vector<Override> overrides;
  // The board's stuck tasks now.
  std::vector<Item> stuck;
  // Queued tasks that entered the queue before now minus staleDays calendar days.
  std::vector<Item> staleQueue;

  // Replays `events` in order on an empty board, counting the moves of live
  // tasks dated from `start` on.
  WeeklyReview(std::span<const JournalEvent> events, Date now, const Rhythm& rhythm,
               const Calendar& calendar);

  // quiet: nothing finished, started or released; switching: released at
  // least 2 and at least the finished count; stuck: some stuck task;
  // overLimit: 3 or more overrides; faster / slower against a non-empty
  // earlier week; steady otherwise.
  Insight insight() const;
};

}  // namespace ovra

#endif  // OVRA_BOARD_WEEKLY_REVIEW_H_
