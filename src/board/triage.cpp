/*
 * Collects the tasks that need a decision in three passes, one per reason, and joins them into one
 * list. Each pass leaves out kept tasks, sorts its own cases by date and appends them, so the
 * order of the passes sets the order of the reasons. The list is fixed at construction; cases()
 * filters it and next() steps through it.
 */
#include "board/triage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/board.h"

namespace ovra {

namespace {

// A sort key with NaN last, so that stable sorting stays sound.
double key(Date date) { return std::isnan(date) ? std::numeric_limits<double>::infinity() : date; }

template <typename Key>
void appendSorted(std::vector<Triage::Case>& cases, std::vector<Triage::Case> list, Key sortKey) {
  // The sort must be stable so that cases with equal keys keep the order in which the board gave
  // them.
  std::stable_sort(list.begin(), list.end(), [&](const Triage::Case& a, const Triage::Case& b) {
    return key(sortKey(a.item)) < key(sortKey(b.item));
  });
  for (Triage::Case& c : list) cases.push_back(std::move(c));
}

}  // namespace

std::string_view Triage::rawValue(Reason reason) {
  switch (reason) {
    case Reason::stuck:
      return "stuck";
    case Reason::checkDue:
      return "checkDue";
    case Reason::stale:
      return "stale";
  }
  return "stuck";
}

std::optional<Triage::Reason> Triage::reason(std::string_view text) {
  for (Reason r : allReasons)
    if (rawValue(r) == text) return r;
  return std::nullopt;
}

double Triage::keep(Reason reason, const Rhythm& rhythm) {
  return reason == Reason::stale ? rhythm.keepStale() : rhythm.keepStuck();
}

bool Triage::isKept(const Item& item, Date at) { return item.keptUntil && *item.keptUntil > at; }

Triage::Triage(const Board& board, Date now, const Rhythm& rhythm, const TimeZone& zone)
    : rhythm_(rhythm) {
  std::vector<Case> stuck;
  for (Item& item : board.stuck(now, rhythm))
    if (!isKept(item, now)) stuck.push_back({std::move(item), Reason::stuck});
  appendSorted(cases_, std::move(stuck),
               [](const Item& item) { return item.startedAt.value_or(item.createdAt); });

  std::vector<Case> due;
  for (Item& item : board.items(Stage::waiting)) {
    const std::optional<Date> checkAt = item.checkAt(zone);
    if (checkAt && *checkAt <= now && !isKept(item, now)) due.push_back({std::move(item), Reason::checkDue});
  }
  // Dereferencing is sound because the loop collected only items that have a check moment in this
  // same zone.
  appendSorted(cases_, std::move(due), [&zone](const Item& item) { return *item.checkAt(zone); });

  std::vector<Case> stale;
  const double staleAge = rhythm.stale();
  // The age is a plain difference in seconds: if stale() is 1209600, a task that entered exactly
  // that long ago is included and one a second younger is not.
  for (Item& item : board.items(Stage::queue))
    if (now - item.enteredStageAt >= staleAge && !isKept(item, now))
      stale.push_back({std::move(item), Reason::stale});
  appendSorted(cases_, std::move(stale), [](const Item& item) { return item.enteredStageAt; });
}

std::vector<Triage::Case> Triage::cases(Reason reason) const {
  std::vector<Case> found;
  for (const Case& c : cases_)
    if (c.reason == reason) found.push_back(c);
  return found;
}

std::optional<Triage::Case> Triage::next(const std::optional<UUID>& after) const {
  if (cases_.empty()) return std::nullopt;
  if (after) {
    const auto at = std::find_if(cases_.begin(), cases_.end(),
                                 [&](const Case& c) { return c.item.id == *after; });
    // With cases A, B and C, the one after A is B and the one after C is A; a task that has no
    // case also leads to A.
    if (at != cases_.end()) {
      const auto following = std::next(at);
      return following == cases_.end() ? cases_.front() : *following;
    }
  }
  return cases_.front();
}

}  // namespace ovra
