// The passes that add schedules, window bindings and window facts.
#include <optional>
#include <string_view>
#include <vector>

#include "demo/demo_data.h"
#include "demo/demo_lookup.h"
#include "board/rhythm.h"
#include "model/ovra_graph.h"
#include "zones/schedule_book.h"
#include "zones/zone_binding.h"
#include "zones/zone_error.h"

namespace ovra {
namespace {

constexpr double kTwoWeeks = 1'209'600;

struct Binding {
  std::string_view task;
  std::string_view window;
  std::int64_t minutes;
};

// The first window of the book titled `title`.
const Zone* windowTitled(const std::vector<Zone>& zones, std::string_view title) {
  for (const Zone& zone : zones) {
    if (zone.title == title) return &zone;
  }
  return nullptr;
}

}  // namespace

std::vector<GraphChange> DemoData::schedules(const OvraGraph&, Date, const Calendar&) { return {}; }

std::vector<GraphChange> DemoData::zoneTasks(const OvraGraph& graph, Date now) {
  const ScheduleBook book(graph, std::nullopt);
  const std::vector<Zone> zones = book.zones();
  const std::vector<Node> tasks = graph.nodes("task");
  const Binding bindings[] = {
      {"Выпить витамины", "Витамины", 10},
      {"Бегать 3 раза в неделю", "Тренировка", 60},
  };
  std::vector<GraphChange> out;
  for (const Binding& row : bindings) {
    auto task = firstTitled(tasks, row.task);
    if (!task) continue;
    const Zone* window = windowTitled(zones, row.window);
    if (!window) continue;
    try {
      auto changes = bindZone(graph, task->id, window->id, row.minutes, ZoneRepeat::each, 1,
                              now - kTwoWeeks);
      out.insert(out.end(), changes.begin(), changes.end());
    } catch (const ZoneError&) {
    }
  }
  return out;
}

std::vector<GraphChange> DemoData::zoneFacts(const OvraGraph&, Date, const Calendar&) { return {}; }

}  // namespace ovra
