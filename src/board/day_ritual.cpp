/*
 * Decides from the clock, the last ritual times and the board's stage counts which ritual to
 * offer, and computes the room left in the active stage. The evening hour splits the day into two
 * branches, so at most one ritual is due at a time.
 */
#include "board/day_ritual.h"

#include "board/board.h"

namespace ovra {

std::string_view DayRitual::rawValue() const { return value_ == morning ? "morning" : "evening"; }

std::optional<DayRitual> DayRitual::fromRawValue(std::string_view text) {
  if (text == "morning") return DayRitual(morning);
  if (text == "evening") return DayRitual(evening);
  return std::nullopt;
}

std::optional<DayRitual> DayRitual::due(Date now, std::optional<Date> lastMorning,
                                        std::optional<Date> lastEvening, const Board& board,
                                        const Rhythm& rhythm, const Calendar& calendar) {
  const std::int64_t hour = calendar.fields(now).hour;
  const Date today = calendar.startOfDay(now);
  // Compares day starts rather than elapsed hours, so a ritual done late yesterday does not count
  // for today.
  auto doneToday = [&](const std::optional<Date>& last) {
    return last && calendar.startOfDay(*last) == today;
  };
  const bool inProgress = board.count(Stage::active) + board.count(Stage::waiting) > 0;

  if (hour < rhythm.eveningHour) {
    // If the morning hour is not before the evening hour, this condition cannot hold and no
    // morning ritual comes due.
    if (hour >= rhythm.morningHour && !doneToday(lastMorning) &&
        (inProgress || board.count(Stage::queue) > 0))
      return DayRitual(morning);
    return std::nullopt;
  }
  if (doneToday(lastEvening)) return std::nullopt;
  if (inProgress) return DayRitual(evening);
  // Reached only with nothing in progress, so the walk over all tasks is skipped on a busy board.
  for (const auto& [id, item] : board.items())
    if (item.stage == Stage::done && item.finishedAt && calendar.startOfDay(*item.finishedAt) == today)
      return DayRitual(evening);
  return std::nullopt;
}

std::int64_t DayRitual::freeSlots(const Board& board) {
  // Compared before subtracting: an unchecked limit may be any 64-bit number.
  const std::int64_t active = board.count(Stage::active);
  // A limit of 3 with one active task gives 2; with five active it gives 0, not -2.
  return board.limits.active > active ? board.limits.active - active : 0;
}

}  // namespace ovra
