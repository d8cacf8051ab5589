#include "board/queue_pick.h"

#include "board/board.h"

namespace ovra {

bool Board::isBlocked(const UUID& id) const {
  auto found = blockers.find(id);
  return found != blockers.end() && !found->second.empty();
}

QueuePick Board::nextPick() const {
  // Walk the queue in place: only the pick and the blocked tasks ahead of it
  // are copied out.
  const std::vector<const Item*> queue = ordered(Stage::queue);
  if (queue.empty()) return QueuePick::empty();
  std::vector<Item> skipped;
  for (const Item* item : queue) {
    if (!isBlocked(item->id)) return QueuePick::task(*item, std::move(skipped));
    skipped.push_back(*item);
  }
  return QueuePick::allBlocked(std::move(skipped));
}

}  // namespace ovra
