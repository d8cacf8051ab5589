// The two reminder watches: which tasks became stuck, or became due for
// their check, since the last reminder, and which reminders are still worth
// remembering. The caller keeps the `notified` set between calls; keeps
// (Triage) do not matter here.
//
// StuckWatch remembers task UUIDs: a task that leaves progress (finished,
// sent back to the queue, removed) is forgotten, so it is reported again
// should it become stuck later.
//
// WaitingWatch remembers waiting keys: the task's upper-case UUID text, "|",
// and its check moment as whole seconds since 1970 (the fraction cut toward
// zero; 0 without a readable check moment). Postponing a check gives a new
// key, which re-arms the reminder. A key survives while the text before its
// first "|" reads as the UUID of a live task that is not done.
#ifndef OVRA_BOARD_STUCK_WATCH_H_
#define OVRA_BOARD_STUCK_WATCH_H_

#include <set>
#include <string>
#include <vector>

#include "board/item.h"
#include "board/rhythm.h"
#include "platform/date.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra {

class Board;

struct StuckWatch {
  struct Outcome {
    std::vector<Item> newlyStuck;
    std::set<UUID> notified;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The stuck tasks (Board::stuck) not yet in `notified`, in that order, and
  // the new notified set: the earlier entries whose task is still live and in
  // progress, plus every stuck task.
  static Outcome check(const Board& board, Date now, const std::set<UUID>& notified,
                       const Rhythm& rhythm);
};

struct WaitingWatch {
  struct Outcome {
    std::vector<Item> newlyDue;
    std::set<std::string> notified;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The waiting tasks, in display order, that are due for their check at
  // `now` and whose key is not in `notified`, and the new notified set: the
  // earlier keys still worth keeping plus the keys of all due tasks.
  // Check moments written as days are read in `zone`.
  static Outcome check(const Board& board, Date now, const std::set<std::string>& notified,
                       const TimeZone& zone);

  // The waiting key of a task.
  static std::string key(const Item& item, const TimeZone& zone);
};

}  // namespace ovra

#endif  // OVRA_BOARD_STUCK_WATCH_H_
