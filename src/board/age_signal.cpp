/*
 * Grades a task's age against the rhythm's two thresholds; Board::stuck filters the tasks in
 * progress through isStuck, which rests on band.
 */
#include "board/age_signal.h"

#include "board/board.h"

namespace ovra {

AgeBand AgeSignal::band(const Item& item, Date at, const Rhythm& rhythm) {
  const std::optional<double> age = item.age(at);
  if (!age) return AgeBand::unknown;
  if (*age >= rhythm.stuck()) return AgeBand::late;
  if (*age >= rhythm.attention()) return AgeBand::attention;
  return AgeBand::usual;
}

bool AgeSignal::isStuck(const Item& item, Date at, const Rhythm& rhythm) {
  return item.stage == Stage::active && band(item, at, rhythm) == AgeBand::late;
}

std::vector<Item> Board::stuck(Date at, const Rhythm& rhythm) const {
  std::vector<Item> found;
  // inProgress() returns copies, so moving tasks out of its result leaves the board's own items
  // intact.
  for (Item& item : inProgress())
    if (AgeSignal::isStuck(item, at, rhythm)) found.push_back(std::move(item));
  return found;
}

}  // namespace ovra
