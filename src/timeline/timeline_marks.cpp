/*
 * Builds forecasts and bars with their ends put in order, tests whether a bar crosses days, and
 * hashes the marks. The constructors alone establish that order: the fields are public, so a later
 * assignment can break it.
 */
#include "timeline/timeline_marks.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "json/hashing.h"

namespace ovra {

std::size_t hashInterval(const DateInterval& interval) {
  std::size_t seed = hashing::ofDouble(interval.start);
  hashing::combine(seed, hashing::ofDouble(interval.duration));
  return seed;
}

std::size_t hashIDs(const std::vector<GraphID>& ids) {
  std::size_t seed = ids.size();
  for (const GraphID& id : ids) hashing::combine(seed, id.hash());
  return seed;
}

// The initialisers read the parameters, not the members of the same name: a p50 of 200 with a p85
// of 150 stores 200 in both.
TimelineForecast::TimelineForecast(Date start, Date p50, Date p85, bool beyondHistory,
                                   std::optional<std::int64_t> position)
    : start(start),
      p50(p50),
      p85(std::max(p50, p85)),
      beyondHistory(beyondHistory),
      position(position) {}

std::size_t TimelineForecast::hash() const {
  std::size_t seed = hashing::ofDouble(start);
  hashing::combine(seed, hashing::ofDouble(p50));
  hashing::combine(seed, hashing::ofDouble(p85));
  hashing::combine(seed, beyondHistory ? 1 : 0);
  // An absent position feeds 0; the + 1 keeps a present one whose hash is 0 apart from it.
  hashing::combine(seed, position ? std::hash<std::int64_t>{}(*position) + 1 : 0);
  return seed;
}

TimelineBar::TimelineBar(std::string id, GraphID task, Kind kind, Date start, Date end, bool isOpen,
                         std::optional<TimelineForecast> forecast)
    : id(std::move(id)),
      task(std::move(task)),
      kind(kind),
      start(start),
      end(std::max(start, end)),
      isOpen(isOpen),
      forecast(std::move(forecast)) {}

bool TimelineBar::spansDays(const Calendar& calendar) const {
  // A bar from 09:00 to the next midnight stays on one day, as its last instant is 23:59:59. A bar
  // without length keeps its end, since stepping back from midnight would reach the day before.
  Date last = end > start ? end - 1 : end;
  return calendar.startOfDay(start) != calendar.startOfDay(last);
}

std::size_t TimelineBar::hash() const {
  std::size_t seed = hashing::ofText(id);
  hashing::combine(seed, task.hash());
  hashing::combine(seed, static_cast<std::size_t>(kind));
  hashing::combine(seed, hashInterval(interval()));
  hashing::combine(seed, isOpen ? 1 : 0);
  hashing::combine(seed, forecast ? forecast->hash() + 1 : 0);
  return seed;
}

std::size_t TimelineMilestone::hash() const {
  std::size_t seed = hashing::ofText(id);
  hashing::combine(seed, node.hash());
  hashing::combine(seed, static_cast<std::size_t>(kind));
  hashing::combine(seed, hashing::ofDouble(date));
  hashing::combine(seed, hashing::ofText(title));
  return seed;
}

}  // namespace ovra
