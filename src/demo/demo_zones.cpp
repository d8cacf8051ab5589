// The passes that add schedules, window bindings and window facts.
#include <optional>
#include <string_view>
#include <vector>

#include "demo/demo_data.h"
#include "demo/demo_lookup.h"
#include "board/rhythm.h"
#include "model/ovra_graph.h"
#include "graph/graph_error.h"
#include "model/clock_time.h"
#include "zones/day_key.h"
#include "zones/instance_builder.h"
#include "zones/recurrence.h"
#include "zones/schedule_book.h"
#include "zones/schedule_issue.h"
#include "zones/schedule_planning.h"
#include "zones/schedule_spec.h"
#include "zones/zone_facts.h"
#include "zones/zone_binding.h"
#include "zones/zone_error.h"

namespace ovra {
namespace {

// Fourteen days of 86,400 seconds. zoneTasks dates its bindings this far back and zoneFacts fills
// a period of this length, so the bindings begin where the filled period does.
constexpr double kTwoWeeks = 1'209'600;

struct Binding {
  std::string_view task;
  std::string_view window;
  std::int64_t minutes;
};

// The first window of the book titled `title`.
const Zone* windowTitled(const std::vector<Zone>& zones, std::string_view title) {
  // The result points into the caller's vector, which must outlive it; a repeated title gives the
  // earliest match.
  for (const Zone& zone : zones) {
    if (zone.title == title) return &zone;
  }
  return nullptr;
}

}  // namespace

namespace {

// The weekdays template with a window for calls at lunchtime.
ScheduleSpec workdaysWithCalls() {
  ScheduleSpec spec = ScheduleSpec::weekdays();
  // 750 and 840 minutes after midnight are 12:30 and 14:00. Both results are dereferenced
  // unchecked, so a new value must be one that fromMinutes accepts.
  spec.zones.push_back(ZoneSpec{.title = "Звонки",
                                .color = "blue",
                                .start = *ClockTime::fromMinutes(750),
                                .end = *ClockTime::fromMinutes(840)});
  return spec;
}

// The vacation template moved to the week from 20 to 27 days after now.
ScheduleSpec vacationAhead(Date now, const Calendar& calendar) {
  ScheduleSpec spec = ScheduleSpec::vacation();
  // The offsets are seconds: 20 × 86,400 = 1,728,000 and 27 × 86,400 = 2,332,800.
  spec.recurrence = Recurrence{.from = DayKey::string(now + 1'728'000, calendar),
                               .until = DayKey::string(now + 2'332'800, calendar)};
  return spec;
}

}  // namespace

std::vector<GraphChange> DemoData::schedules(const OvraGraph& graph, Date now,
                                             const Calendar& calendar) {
  struct Row {
    ScheduleSpec spec;
    std::string_view space;
  };
  // A row whose space title matches nothing in the graph is skipped silently, so these titles must
  // follow the names the catalogue is written with.
  const Row rows[] = {
      {ScheduleSpec::vitamins(), "Здоровье"},
      {ScheduleSpec::training(), "Здоровье"},
      {workdaysWithCalls(), "Работа"},
      {vacationAhead(now, calendar), "Личное"},
  };
  // Each row is planned against a copy that already holds the rows before it; the caller's graph
  // stays as it was.
  OvraGraph working = graph;
  std::vector<GraphChange> out;
  for (const Row& row : rows) {
    auto space = firstTitled(working.children(GraphID("workspace"), "space"), row.space);
    if (!space) continue;
    try {
      PlannedNode planned = scheduleChanges(working, row.spec, space->id);
      // Applying comes before collecting: if the copy refuses the changes, the exception skips the
      // insert and this row adds nothing to the result.
      working.perform(planned.changes, now);
      out.insert(out.end(), planned.changes.begin(), planned.changes.end());
    } catch (const ScheduleIssues&) {
    } catch (const GraphError&) {
    }
  }
  return out;
}

std::vector<GraphChange> DemoData::zoneTasks(const OvraGraph& graph, Date now) {
  // The windows are read from the graph, so the changes from schedules must be performed and the
  // graph loaded again before this pass, or no row finds its window.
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

namespace {

// Whether the candidate at position `j` of the task's instances stays open:
// the vitamins miss every sixth day from the fourth, the others every other.
bool leftOpen(const OvraGraph& graph, const GraphID& task, std::size_t j) {
  // Positions count from zero, so the vitamins stay open at 3, 9, 15 and the others at 1, 3, 5. A
  // missing node or a title that is not a string falls to the second rule.
  auto node = graph.graph().node(task);
  const JSONValue* title = node ? node->values.get("title") : nullptr;
  if (title && title->string() && *title->string() == "Выпить витамины") return j % 6 == 3;
  return j % 2 == 1;
}

}  // namespace

std::vector<GraphChange> DemoData::zoneFacts(const OvraGraph& graph, Date now,
                                             const Calendar& calendar) {
  const ScheduleBook book(graph, std::nullopt);
  const DateInterval twoWeeks{now - kTwoWeeks, kTwoWeeks};
  std::vector<GraphChange> out;
  // The ovra:: prefix picks the free function; inside this member the plain name would find
  // DemoData::zoneTasks first.
  for (const GraphID& task : ovra::zoneTasks(graph)) {
    auto binding = zoneBinding(graph, task, calendar.timeZone());
    if (!binding || !book.zoneIndex().contains(binding->zone)) continue;
    const InstanceBuilder builder{task, *binding, ovra::zoneFacts(graph, task, calendar.timeZone()),
                                  book, now, calendar};
    const std::vector<ZoneInstance> instances = builder.instances(twoWeeks);
    for (std::size_t j = 0; j < instances.size(); ++j) {
      const ZoneInstance& instance = instances[j];
      // A window still running or ahead at now gets no fact. Skipped instances still advance j, so
      // the gaps follow the position in the period.
      if (instance.occurrence.interval.end() > now || leftOpen(graph, task, j)) continue;
      // Completion is set 1,200 seconds after the window opens: one starting at 08:00 is completed
      // at 08:20.
      auto changes = completeInstance(graph, task, instance.key,
                                      instance.occurrence.interval.start + 1200);
      out.insert(out.end(), changes.begin(), changes.end());
    }
  }
  return out;
}

}  // namespace ovra
