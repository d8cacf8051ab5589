// The graph passes that colour the sample and plan its timeline.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/ovra_graph_dependencies.h"
#include "demo/demo_data.h"
#include "demo/demo_lookup.h"
#include "model/ovra_graph.h"
#include "timeline/timeline_plan_edits.h"

namespace ovra {
namespace {

// Title to palette name.
const std::map<std::string, std::string, std::less<>>& colorTable() {
  // Built on the first call and never destroyed, so it does not depend on the order in which
  // static objects are set up or torn down. One key comes from a function, which runs at that time
  // too.
  static const auto* table = new std::map<std::string, std::string, std::less<>>{
      {"Личное", "blue"},
      {"Здоровье", "green"},
      {"Семья", "orange"},
      {"Работа", "purple"},
      {"Финансы", "teal"},
      {DemoData::siteProjectTitle(), "indigo"},
      {"Отчёт за III квартал", "pink"},
      {"Ремонт кухни", "brown"},
      {"Английский до B2", "mint"},
      {"Осенний чекап", "red"},
      {"Налоговый вычет", "yellow"},
      {"Команда", "purple"},
      {"Ниви", "pink"},
      {"Лосо", "blue"},
      {"Мелса, бухгалтер", "teal"},
      {"Мама", "orange"},
      {"Доктор Кальвер", "red"},
      {"Пост про WIP-лимиты", "yellow"},
      {"Бегать 3 раза в неделю", "green"},
  };
  return *table;
}

// Keeps equal titles of other kinds out of the colouring: a board named "Работа" like its space is
// passed over unless its type has one of these roles. A node of an unknown type is passed over as
// well.
bool hasColorRole(const Graph& graph, const Node& node) {
  auto type = graph.type(node.type);
  if (!type) return false;
  for (const char* role : {"space", "project", "person", "group", "task"}) {
    if (type->has(role)) return true;
  }
  return false;
}

// One plan row: the task and its start and end as (day after today, hour).
struct Plan {
  std::string_view title;
  // Both days count from today, not the end from the start: 5, 10, 7, 18 runs from 10:00 on day 5
  // to 18:00 on day 7.
  int startDay, startHour, endDay, endHour;
};

// Day `day` after today at `hour`:00:00; the calendar's day (or today) when
// it gives no such moment.
Date planMoment(const Calendar& calendar, Date today, int day, int hour) {
  Date date = calendar.addingDays(day, today).value_or(today);
  return calendar.bySettingTime(hour, 0, 0, date).value_or(date);
}

std::vector<GraphChange> planTimeline(const OvraGraph& graph, const std::vector<Node>& tasks,
                                      Date now, const Calendar& calendar) {
  const Plan plans[] = {
      {DemoData::siteTaskTitle(), 0, 10, 3, 18},
      {"Подготовить отчёт за квартал", 0, 14, 2, 18},
      {"Позвонить бухгалтеру", 1, 11, 1, 12},
      {"Заказать картриджи HP 305", 1, 10, 1, 18},
      {"Подготовить план на октябрь", 1, 15, 1, 17},
      {"Перенести сайт на новый хостинг", 5, 10, 7, 18},
      {"Купить смеситель", 2, 18, 2, 20},
      {"Починить кран на кухне", 4, 10, 4, 13},
      {"Выучить 50 неправильных глаголов", 2, 20, 16, 21},
  };
  // Taken once, so every row counts from the same midnight.
  const Date today = calendar.startOfDay(now);
  std::vector<GraphChange> out;
  for (const Plan& plan : plans) {
    auto task = firstTitled(tasks, plan.title);
    if (!task) continue;
    // A row that cannot be scheduled is left out whole: its changes join the list only after
    // schedule() has returned. Each call sees the graph as it was passed in, without the changes
    // planned for earlier rows.
    try {
      auto changes = schedule(graph, task->id, planMoment(calendar, today, plan.startDay, plan.startHour),
                              planMoment(calendar, today, plan.endDay, plan.endHour));
      out.insert(out.end(), changes.begin(), changes.end());
    } catch (const TimelineError&) {
    }
  }
  return out;
}

struct Waits {
  std::string_view waiting;
  std::string_view blocker;
};

}  // namespace

std::vector<GraphChange> DemoData::colors(const OvraGraph& graph) {
  // Live nodes only: a patch of a removed node would fail the whole batch.
  std::vector<Node> colored;
  // Each chosen node is moved out of the list that the loop walks, so that list must not be read
  // afterwards.
  for (Node& node : graph.graph().liveNodes()) {
    if (hasColorRole(graph.graph(), node)) colored.push_back(std::move(node));
  }
  // Sorting by identifier makes the order of the patches independent of the order in which the
  // graph lists its nodes, so equal input gives an equal batch.
  std::sort(colored.begin(), colored.end(),
            [](const Node& a, const Node& b) { return a.id.rawValue() < b.id.rawValue(); });
  std::vector<GraphChange> out;
  for (const Node& node : colored) {
    const JSONValue* title = node.values.get("title");
    if (!title || !title->string()) continue;
    // Every node with a listed title gets its own patch, unlike the look-ups through
    // firstTitled(), which stop at the first match. Other titles keep the colour they have.
    auto found = colorTable().find(*title->string());
    if (found == colorTable().end()) continue;
    out.push_back(GraphChange::nodePatched(node.id, JSONObject({{"color", JSONValue(found->second)}})));
  }
  return out;
}

std::vector<GraphChange> DemoData::timeline(const OvraGraph& graph, Date now,
                                            const Calendar& calendar) {
  // Read once and shared by the plan rows and the dependencies, so both match a title to the same
  // node.
  const std::vector<Node> tasks = graph.nodes("task");
  std::vector<GraphChange> out = planTimeline(graph, tasks, now, calendar);
  const Waits waits[] = {
      {"Подготовить план на октябрь", "Подготовить отчёт за квартал"},
      {"Перенести сайт на новый хостинг", DemoData::siteTaskTitle()},
      {"Починить кран на кухне", "Купить смеситель"},
  };
  for (const Waits& pair : waits) {
    auto waiting = firstTitled(tasks, pair.waiting);
    if (!waiting) continue;
    auto blocker = firstTitled(tasks, pair.blocker);
    if (!blocker) continue;
    try {
      // The waiting task comes first and its blocker second, and swapping them would reverse the
      // dependency. The check runs against the given graph, which does not yet hold the dates
      // planned above. A refused pair is dropped and the rest continue.
      std::vector<GraphChange> changes = graph.addDependency(waiting->id, blocker->id);
      out.insert(out.end(), changes.begin(), changes.end());
    } catch (const TimelineError&) {
    }
  }
  return out;
}

}  // namespace ovra
