/*
 * Splits a board's queue into a recent part and a rest, and groups the rest on request. The
 * constructor numbers the queue, collects the candidates inside the window, sorts them by recency
 * and marks the kept ones; what stays unmarked becomes the rest. Grouping then works on that rest
 * alone.
 */
#include "board/queue_sections.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "board/board.h"
#include "board/recent_opens.h"

namespace ovra {

QueueSections::QueueSections(const Board& board,
                             const std::function<std::optional<Date>(const UUID&)>& opened,
                             Date now, std::int64_t limit, double window) {
  std::vector<Item> queue = board.items(Stage::queue);
  struct Candidate {
    Date recency;
    std::size_t position;
  };
  std::vector<Candidate> candidates;
  const Date cutoff = now - window;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    positions[queue[i].id] = static_cast<std::int64_t>(i) + 1;
    const Date recency =
        std::max(opened(queue[i].id).value_or(RecentOpens::distantPast), queue[i].createdAt);
    if (recency >= cutoff) candidates.push_back({recency, i});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.recency > b.recency; });
  // The test for a limit below 1 comes before the cast, since a negative limit cast to an unsigned
  // size would become huge and keep all candidates.
  const std::size_t keep =
      limit < 1 ? 0 : std::min(candidates.size(), static_cast<std::size_t>(limit));
  std::vector<bool> isRecent(queue.size(), false);
  recent.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) {
    isRecent[candidates[i].position] = true;
    recent.push_back(queue[candidates[i].position]);
  }
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (!isRecent[i]) rest.push_back(std::move(queue[i]));
  }
}

std::vector<QueueSections::Group> QueueSections::groups(
    const std::function<std::optional<std::string>(const Item&)>& key) const {
  std::vector<Group> out;
  std::unordered_map<std::string, std::size_t> keyed;  // key -> index in out
  std::optional<std::size_t> unkeyed;
  for (const Item& item : rest) {
    std::optional<std::string> k = key(item);
    std::size_t index = out.size();
    if (k) {
      // A known key yields its group's index; a new one stores out.size(), which the check below
      // takes as the sign to append a group. Keys a, none, a, b give the groups a (two items),
      // none and b.
      index = keyed.try_emplace(*k, out.size()).first->second;
    } else {
      if (!unkeyed) unkeyed = out.size();
      index = *unkeyed;
    }
    if (index == out.size()) out.push_back(Group{std::move(k), {}});
    out[index].items.push_back(item);
  }
  return out;
}

}  // namespace ovra
