/*
 * Hashes a load and its buckets and picks out the buckets that are over; the load's hash folds in
 * each bucket's own, so every bucket field feeds it.
 */
#include "timeline/timeline_load.h"

#include <functional>

#include "json/hashing.h"
#include "timeline/timeline_marks.h"

namespace ovra {

std::size_t TimelineLoad::Bucket::hash() const {
  std::size_t seed = hashing::ofDouble(start);
  hashing::combine(seed, hashing::ofDouble(end));
  hashing::combine(seed, std::hash<std::int64_t>{}(planned));
  hashing::combine(seed, std::hash<std::int64_t>{}(peak));
  hashing::combine(seed, hashIDs(overBoards));
  hashing::combine(seed, hashIDs(tasks));
  hashing::combine(seed, std::hash<std::int64_t>{}(limit));
  return seed;
}

// Returns copies, so the result outlives this load. With a limit of 3, a peak of 3 is not over by
// itself, but 4 is.
std::vector<TimelineLoad::Bucket> TimelineLoad::overloaded() const {
  std::vector<Bucket> out;
  for (const Bucket& bucket : buckets) {
    if (bucket.isOver()) out.push_back(bucket);
  }
  return out;
}

std::size_t TimelineLoad::hash() const {
  std::size_t seed = std::hash<std::int64_t>{}(limit);
  // The map iterates by key, so equal limits are fed in the same order however they were inserted.
  for (const auto& [board, boardLimit] : boardLimits) {
    hashing::combine(seed, board.hash());
    hashing::combine(seed, std::hash<std::int64_t>{}(boardLimit));
  }
  hashing::combine(seed, static_cast<std::size_t>(step));
  for (const Bucket& bucket : buckets) hashing::combine(seed, bucket.hash());
  return seed;
}

}  // namespace ovra
