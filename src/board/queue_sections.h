// QueueSections: a board's queue split for display into the tasks opened or
// created recently and the rest, with the rest grouped by a caller's key.
//
// A task is recent when the later of its last open (the caller's answer;
// none counts as the distant past) and its creation lies within `window`
// seconds before `now`; the latest `limit` of those, ties in queue order, form
// `recent`. `rest` is the queue without them, in queue order; `positions`
// numbers every queue task from 1 in queue order. The recent section is never
// grouped. Pure values and functions; nothing fails.
#ifndef OVRA_BOARD_QUEUE_SECTIONS_H_
#define OVRA_BOARD_QUEUE_SECTIONS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/item.h"
#include "platform/date.h"
#include "platform/uuid.h"

namespace ovra {

class Board;

struct QueueSections {
  // Tasks with the same key, in `rest` order; an absent key is a key too.
  struct Group {
    std::optional<std::string> key;
    std::vector<Item> items;
    friend bool operator==(const Group&, const Group&) = default;
  };

  // The standard size of the recent section and its window (7 days).
  static constexpr std::int64_t recentLimit = 5;
  static constexpr double recentWindow = 604800;

  std::vector<Item> recent;
  std::vector<Item> rest;
  std::unordered_map<UUID, std::int64_t, UUIDHash> positions;

  // `opened` answers the moment a task was last opened, or none. A limit below
  // 1 leaves `recent` empty.
  QueueSections(const Board& board, const std::function<std::optional<Date>(const UUID&)>& opened,
                Date now, std::int64_t limit = recentLimit, double window = recentWindow);

  // `rest` grouped by `key`: groups in the order their keys first appear.
  std::vector<Group> groups(
      const std::function<std::optional<std::string>(const Item&)>& key) const;
};

}  // namespace ovra

#endif  // OVRA_BOARD_QUEUE_SECTIONS_H_
