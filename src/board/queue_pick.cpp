#include "board/queue_pick.h"

#include "board/board.h"

namespace ovra {

bool Board::isBlocked(const UUID& id) const {
  auto found = blockers.find(id);
  return found != blockers.end() && !found->second.empty();
}

QueuePick Board::nextPick() const {
  std::vector<Item> queue = items(Stage::queue);
  if (queue.empty()) return QueuePick::empty();
  std::vector<Item> skipped;
  for (Item& item : queue) {
    if (!isBlocked(item.id)) return QueuePick::task(std::move(item), std::move(skipped));
    skipped.push_back(std::move(item));
  }
  return QueuePick::allBlocked(std::move(skipped));
}

}  // namespace ovra
