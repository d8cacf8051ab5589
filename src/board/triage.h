// Triage: the tasks of a board that need a decision now, in this order:
// active tasks that are stuck, waiting tasks whose check moment has come, and
// queued tasks that went stale. Ages and staleness count fixed 86400-second
// days; a task counts from exactly the threshold on.
//
// A task put aside (its keptUntil lies strictly after now) stays out of
// triage; a keep that ends exactly now no longer holds. The user walks the
// cases one after another (next(after)), wrapping around at the end.
//
// Check moments written as "yyyy-MM-dd" days are read in the time zone
// passed in. Nothing here is stored; never fails.
#ifndef OVRA_BOARD_TRIAGE_H_
#define OVRA_BOARD_TRIAGE_H_

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "board/item.h"
#include "board/rhythm.h"
#include "platform/date.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra {

class Board;

class Triage {
 public:
  // Why a task needs a decision. Text forms "stuck", "checkDue", "stale".
  enum class Reason { stuck, checkDue, stale };
  static constexpr std::array<Reason, 3> allReasons = {Reason::stuck, Reason::checkDue, Reason::stale};
  static std::string_view rawValue(Reason reason);
  // The reason whose text form is exactly `text`, else absent.
  static std::optional<Reason> reason(std::string_view text);
  // The length of a keep for a case of that reason, in seconds: keepStuckDays
  // for stuck and checkDue, keepStaleDays for stale (fixed days).
  static double keep(Reason reason, const Rhythm& rhythm);

  // One task to decide on; identified by the task's UUID.
  struct Case {
    Item item;
    Reason reason = Reason::stuck;
    const UUID& id() const { return item.id; }
    friend bool operator==(const Case&, const Case&) = default;
  };

  // The cases of `board` at `now`:
  // - stuck: Board::stuck (active, age ≥ stuckDays), by start (creation when
  //   absent);
  // - checkDue: waiting tasks whose checkAt (read in `zone`) is not after now,
  //   by check moment;
  // - stale: queued tasks that entered the queue at least staleDays ago, the
  //   longest-waiting first.
  // Kept tasks are left out; ties keep the board's display order.
  Triage(const Board& board, Date now, const Rhythm& rhythm, const TimeZone& zone);

  const std::vector<Case>& cases() const { return cases_; }
  const Rhythm& rhythm() const { return rhythm_; }

  // The cases with that reason, in triage order.
  std::vector<Case> cases(Reason reason) const;

  // The case after the one of task `after` (the first after the last); the
  // first case when `after` is absent or holds no case; absent without cases.
  std::optional<Case> next(const std::optional<UUID>& after) const;

  // True when the task is put aside at `at`: keptUntil lies strictly after it.
  static bool isKept(const Item& item, Date at);

  friend bool operator==(const Triage&, const Triage&) = default;

 private:
  std::vector<Case> cases_;
  Rhythm rhythm_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_TRIAGE_H_
