/*
 * Computes the field-by-field hashes of a row, its tasks and its summary, and picks out one task's
 * bars. A row's hash takes in the hashes of its key, lists and summary, so a field added to one of
 * these types must join both its equality and its hash.
 */
#include "timeline/timeline_row.h"

#include <functional>

#include "json/hashing.h"

namespace ovra {

namespace {

template <typename T>
std::size_t hashAll(const std::vector<T>& values) {
  // Seeding with the length lets the number of values count as well as their contents; an empty
  // list gives 0.
  std::size_t seed = values.size();
  for (const T& value : values) hashing::combine(seed, value.hash());
  return seed;
}

}  // namespace

std::size_t TimelineTask::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, static_cast<std::size_t>(stage));
  hashing::combine(seed, isEvent ? 1 : 0);
  // The + 1 keeps a present value that hashes to 0 apart from an absent one.
  hashing::combine(seed, board ? board->hash() + 1 : 0);
  hashing::combine(seed, hashIDs(blockers));
  hashing::combine(seed, plan ? hashInterval(*plan) + 1 : 0);
  hashing::combine(seed, forecast ? forecast->hash() + 1 : 0);
  return seed;
}

std::size_t TimelineSummary::hash() const {
  std::size_t seed = std::hash<std::int64_t>{}(remaining);
  hashing::combine(seed, hashing::ofOptionalDate(due));
  hashing::combine(seed, hashing::ofOptionalDate(chance));
  hashing::combine(seed, hashing::ofOptionalDate(p50));
  hashing::combine(seed, hashing::ofOptionalDate(p85));
  hashing::combine(seed, hashing::ofOptionalDate(planEnd));
  return seed;
}

std::vector<TimelineBar> TimelineRow::barsOf(const GraphID& task) const {
  std::vector<TimelineBar> out;
  for (const TimelineBar& bar : bars) {
    // Copies the bar, so the result stays valid when the row changes; a task without bars here
    // gives an empty list.
    if (bar.task == task) out.push_back(bar);
  }
  return out;
}

std::size_t TimelineRow::hash() const {
  std::size_t seed = key.hash();
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, hashAll(tasks));
  hashing::combine(seed, hashAll(pending));
  hashing::combine(seed, hashAll(bars));
  hashing::combine(seed, hashAll(milestones));
  hashing::combine(seed, summary.hash());
  return seed;
}

}  // namespace ovra
