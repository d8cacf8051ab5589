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

namespace ovra {
namespace {

// Title to palette name.
const std::map<std::string, std::string, std::less<>>& colorTable() {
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

bool hasColorRole(const Graph& graph, const Node& node) {
  auto type = graph.type(node.type);
  if (!type) return false;
  for (const char* role : {"space", "project", "person", "group", "task"}) {
    if (type->has(role)) return true;
  }
  return false;
}

// The plan dates of the sample tasks. Waits for the plan edits.
std::vector<GraphChange> planTimeline(const OvraGraph&, const std::vector<Node>&, Date,
                                      const Calendar&) {
  return {};
}

struct Waits {
  std::string_view waiting;
  std::string_view blocker;
};

}  // namespace

std::vector<GraphChange> DemoData::colors(const OvraGraph& graph) {
  // Live nodes only: a patch of a removed node would fail the whole batch.
  std::vector<Node> colored;
  for (Node& node : graph.graph().liveNodes()) {
    if (hasColorRole(graph.graph(), node)) colored.push_back(std::move(node));
  }
  std::sort(colored.begin(), colored.end(),
            [](const Node& a, const Node& b) { return a.id.rawValue() < b.id.rawValue(); });
  std::vector<GraphChange> out;
  for (const Node& node : colored) {
    const JSONValue* title = node.values.get("title");
    if (!title || !title->string()) continue;
    auto found = colorTable().find(*title->string());
    if (found == colorTable().end()) continue;
    out.push_back(GraphChange::nodePatched(node.id, JSONObject({{"color", JSONValue(found->second)}})));
  }
  return out;
}

std::vector<GraphChange> DemoData::timeline(const OvraGraph& graph, Date now,
                                            const Calendar& calendar) {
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
      std::vector<GraphChange> changes = graph.addDependency(waiting->id, blocker->id);
      out.insert(out.end(), changes.begin(), changes.end());
    } catch (const TimelineError&) {
    }
  }
  return out;
}

}  // namespace ovra
