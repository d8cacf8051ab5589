/*
 * Compares a board with the reminders already given and returns the tasks to report now and the
 * set for the next call. Both checks first carry over the old entries that still matter, then add
 * the current ones, so an unchanged board reports nothing twice.
 */
#include "board/stuck_watch.h"

#include <cmath>

#include "board/board.h"

namespace ovra {

StuckWatch::Outcome StuckWatch::check(const Board& board, Date now, const std::set<UUID>& notified,
                                      const Rhythm& rhythm) {
  Outcome out;
  for (const UUID& id : notified) {
    const auto found = board.items().find(id);
    // Being in progress is enough to keep an entry, so a task that drops off the stuck list and
    // returns is not reported again.
    if (found != board.items().end() && stage::isInProgress(found->second.stage)) out.notified.insert(id);
  }
  for (Item& item : board.stuck(now, rhythm)) {
    out.notified.insert(item.id);
    if (!notified.contains(item.id)) out.newlyStuck.push_back(std::move(item));
  }
  return out;
}

std::string WaitingWatch::key(const Item& item, const TimeZone& zone) {
  std::int64_t seconds = 0;
  if (const std::optional<Date> checkAt = item.checkAt(zone)) {
    // A check at 1700000000.9 gives 1700000000, so a change within that second keeps the key.
    const double whole = std::trunc(*checkAt);
    // Moments beyond the 64-bit range (never read from a real date) count as none.
    if (whole > -9.2e18 && whole < 9.2e18) seconds = static_cast<std::int64_t>(whole);
  }
  return item.id.uuidString() + "|" + std::to_string(seconds);
}

WaitingWatch::Outcome WaitingWatch::check(const Board& board, Date now,
                                          const std::set<std::string>& notified, const TimeZone& zone) {
  Outcome out;
  for (const std::string& k : notified) {
    const std::optional<UUID> id = UUID::parse(std::string_view(k).substr(0, k.find('|')));
    if (!id) continue;
    const auto found = board.items().find(*id);
    if (found != board.items().end() && found->second.stage != Stage::done) out.notified.insert(k);
  }
  for (Item& item : board.items(Stage::waiting)) {
    if (!item.isDueForCheck(now, zone)) continue;
    // The key is built before the item may be moved out, and looked up before it is moved itself.
    std::string k = key(item, zone);
    if (!notified.contains(k)) out.newlyDue.push_back(std::move(item));
    out.notified.insert(std::move(k));
  }
  return out;
}

}  // namespace ovra
