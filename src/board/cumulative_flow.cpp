#include "board/cumulative_flow.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "board/board.h"
#include "board/calendar_days.h"

namespace ovra {

namespace {

// The changes that can put a task into a stage or take it out of the board;
// the others leave every stage count as it was.
bool changesStages(Change::Kind kind) {
  return kind == Change::Kind::added || kind == Change::Kind::moved || kind == Change::Kind::removed ||
         kind == Change::Kind::restored;
}

}  // namespace

std::size_t CumulativeFlow::PointHash::operator()(const Point& point) const {
  std::size_t h = std::hash<double>()(point.day);
  h = h * 31 + std::hash<std::string_view>()(stage::rawValue(point.stage));
  return h * 31 + std::hash<std::int64_t>()(point.count);
}

std::vector<CumulativeFlow::Point> CumulativeFlow::points(std::span<const JournalEvent> events,
                                                          Date now, std::int64_t days,
                                                          const Calendar& calendar) {
  std::vector<Point> out;
  if (events.empty() || days < 1) return out;
  const Date today = calendar.startOfDay(now);
  const Date first = calendar_days::dayStartAdding(calendar, -(days - 1), today).value_or(today);
  const Date firstEventDay = calendar.startOfDay(events.front().at);
  const Date from = first >= firstEventDay ? first : firstEventDay;

  // Stage counts kept up to date event by event: only the task an event names
  // can change its stage or liveness, so each event costs two lookups
  // instead of a count over the board per day.
  Board board;
  std::array<std::int64_t, 4> counts{};
  auto stageOf = [&board](const std::optional<UUID>& id) -> std::optional<Stage> {
    if (!id) return std::nullopt;
    const auto found = board.items().find(*id);
    if (found == board.items().end()) return std::nullopt;
    return found->second.stage;
  };

  std::size_t position = 0;
  for (Date d = from; d <= today;) {
    const std::optional<Date> next = calendar_days::nextDayStart(calendar, d);
    if (!next) break;
    for (; position < events.size() && events[position].at < *next; ++position) {
      const JournalEvent& event = events[position];
      if (!changesStages(event.change.kind())) {
        board.apply(event);
        continue;
      }
      const std::optional<UUID> id = event.change.taskID();
      const std::optional<Stage> before = stageOf(id);
      board.apply(event);
      const std::optional<Stage> after = stageOf(id);
      if (before != after) {
        if (before) --counts[static_cast<std::size_t>(*before)];
        if (after) ++counts[static_cast<std::size_t>(*after)];
      }
    }
    for (Stage s : stage::allCases) out.push_back({d, s, counts[static_cast<std::size_t>(s)]});
    d = *next;
  }
  return out;
}

}  // namespace ovra
