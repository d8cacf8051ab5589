// The events-and-places pass: five places in the workspace, place links of
// sample tasks, people and projects, and twelve upcoming events.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "demo/demo_lookup.h"
#include "graph/graph_id.h"
#include "model/ovra_graph.h"
#include "model/task_date.h"

namespace ovra {
namespace {

// Plans the sample's places, the links to them and the events as graph changes, without touching
// the graph. events() first needs an event type and returns nothing at all without one.
// planPlaces() then gives each place a fresh identifier and records it by title in a map, which
// planLinks() and planEvent() read, so it has to run before them. All three append to one list,
// where a new node comes before the edges that use it. A row whose space, board, node or relation
// cannot be found is left out, and the other rows go on.
struct Place {
  std::string_view title;
  const char* address;
  const char* color;
  double latitude;
  double longitude;
};
// The titles are the keys by which the links and events below name a place. After a change to one
// here alone, its links are dropped and its events keep the old name as plain text.
const Place kPlaces[] = {
    {"Офис", "ул. Лесная, 5", "purple", 55.7812, 37.5921},
    {"Дом", "ул. Новослободская, 24", "orange", 55.7884, 37.5989},
    {DemoData::clinicTitle, "ул. Образцова, 11", "red", 55.7905, 37.6093},
    {"Поликлиника", "ул. Сущёвская, 9", "red", 55.7847, 37.6031},
    {"Школа", "Палихинский пер., 3", "yellow", 55.7861, 37.5952},
};

struct Link {
  std::string_view node;
  std::string_view place;
};

struct Event {
  const char* space;
  const char* title;
  int day;
  // Hour and minute are clock time in the caller's calendar, on the day that lies `day` calendar
  // days after today. Day 0 is today, so a row at 8:30 has already begun when now is later in the
  // morning.
  int hour;
  int minute;
  double hours;
  // A title from kPlaces becomes an edge to that place, any other text is stored as a value of the
  // event, and nullopt leaves the event without a place.
  std::optional<std::string_view> place;
};
const Event kEvents[] = {
    {"Личное", "Урок английского", 1, 19, 0, 1, "Zoom"},
    {"Личное", "Встреча выпускников", 9, 18, 30, 3, "Кафе «Ласточка»"},
    {"Здоровье", "Стоматолог — контроль", 3, 10, 0, 1, DemoData::clinicTitle},
    {"Здоровье", "Приём у терапевта: анализы", 7, 9, 30, 0.5, "Поликлиника"},
    {"Здоровье", "Сдать кровь", 0, 8, 30, 0.5, "Поликлиника"},
    {"Семья", "Забрать посылку", 0, 19, 0, 0.5, "Дом"},
    {"Семья", "Родительское собрание", 2, 18, 0, 1.5, "Школа"},
    {"Семья", "День рождения мамы", 12, 15, 0, 4, std::nullopt},
    {"Работа", "Созвон по бюджету", 0, 15, 0, 1, "Офис"},
    {"Работа", "Демо сайта Ниви", 4, 11, 0, 1, "Офис"},
    {"Финансы", "Подать 3-НДФЛ", 6, 12, 0, 1, "Госуслуги"},
    {"Финансы", "Платёж по кредитке", 10, 9, 0, 0.25, std::nullopt},
};

using Places = std::map<std::string, GraphID, std::less<>>;

// The first relation declared from `type` with the key "location".
std::optional<RelationInfo> locationRelation(const Graph& graph, const GraphID& type) {
  for (const RelationInfo& relation : graph.relationsFrom(type)) {
    if (relation.key == "location") return relation;
  }
  return std::nullopt;
}

GraphChange edge(const GraphID& type, const GraphID& from, const GraphID& to) {
  return GraphChange::edgeCreated(GraphID::make(), type, from, to, JSONObject());
}

void planPlaces(const OvraGraph& graph, Places& places, std::vector<GraphChange>& out) {
  auto types = graph.graph().typesWithRole("location");
  auto root = graph.root();
  // Returning here, or for a missing containment below, leaves the map empty. planLinks() then
  // adds nothing, and planEvent() writes place names as text.
  if (types.empty() || !root) return;
  auto contains = graph.containment(root->type, types.front().id);
  if (!contains) return;
  for (const Place& place : kPlaces) {
    GraphID id = GraphID::make();
    // Recorded now because the node exists only as a planned change, so a search of the graph
    // would not find it yet.
    places.insert_or_assign(std::string(place.title), id);
    out.push_back(GraphChange::nodeCreated(
        id, types.front().id,
        JSONObject({{"title", JSONValue(place.title)},
                    {"address", JSONValue(place.address)},
                    {"latitude", JSONValue(place.latitude)},
                    {"longitude", JSONValue(place.longitude)},
                    {"color", JSONValue(place.color)}})));
    out.push_back(edge(contains->id, root->id, id));
  }
}

// The first task, else person, else project titled `title`.
std::optional<Node> linkSource(const OvraGraph& graph, std::string_view title) {
  // The order of roles decides between equal titles: a task wins over a person, and a person over
  // a project.
  for (const char* role : {"task", "person", "project"}) {
    if (auto found = firstTitled(graph.nodes(role), title)) return found;
  }
  return std::nullopt;
}

void planLinks(const OvraGraph& graph, const Places& places, std::vector<GraphChange>& out) {
  // Built on each call, since one row takes its title from a function. The view stored in the row
  // points into the string that function returns by reference.
  const Link links[] = {
      {"Подготовить отчёт за квартал", "Офис"},
      {"Сдать анализы", "Поликлиника"},
      {"Разобрать балкон", "Дом"},
      {"Ниви", "Офис"},
      {"Лосо", "Офис"},
      {"Доктор Кальвер", DemoData::clinicTitle},
      {"Мама", "Дом"},
      {DemoData::siteProjectTitle(), "Офис"},
      {"Ремонт кухни", "Дом"},
  };
  for (const Link& link : links) {
    auto node = linkSource(graph, link.node);
    if (!node) continue;
    auto place = places.find(link.place);
    if (place == places.end()) continue;
    // The relation depends on the node's own type, so a task, a person and a project are each
    // looked up separately, and a type that declares no location is skipped.
    auto relation = locationRelation(graph.graph(), node->type);
    if (!relation) continue;
    out.push_back(edge(relation->id, node->id, place->second));
  }
}

// The event's start: the row's time on day `day` after now's day.
Date startOf(const Event& event, Date now, const Calendar& calendar) {
  Date today = calendar.startOfDay(now);
  // Adding calendar days and then setting the clock keeps the hour across a change of daylight
  // saving time. For day 9 at 18:30 the result is 18:30 nine dates later, whatever the hour of
  // now. If the calendar gives no such moment, the start of the day stands in.
  Date day = calendar.addingDays(event.day, today).value_or(today);
  return calendar.bySettingTime(event.hour, event.minute, 0, day).value_or(day);
}

void planEvent(const OvraGraph& graph, const TypeInfo& eventType, const Event& event, Date start,
               const Places& places, std::vector<GraphChange>& out) {
  auto space = firstTitled(graph.children(GraphID("workspace"), "space"), event.space);
  if (!space) return;
  auto boards = graph.boardsInScope(space->id);
  if (boards.empty()) return;
  // The event goes to the first board in the space's scope, so the order of boardsInScope()
  // decides where it appears.
  const Node& board = boards.front();
  auto contains = graph.containment(board.type, eventType.id);
  if (!contains) return;
  // The end is elapsed time from the start, in seconds: 1.5 hours add 5400, so a meeting at 18:00
  // normally ends at 19:30.
  JSONObject values({{"title", JSONValue(event.title)},
                     {"stage", JSONValue("queue")},
                     {"startAt", JSONValue(TaskDate::momentString(start))},
                     {"endAt", JSONValue(TaskDate::momentString(start + event.hours * 3600))}});
  std::optional<GraphID> place;
  if (event.place) {
    // For example, "Офис" is in the map and becomes an edge after the node is created, while
    // "Zoom" is not and stays a text value.
    auto found = places.find(*event.place);
    if (found == places.end()) {
      values.set("place", JSONValue(*event.place));
    } else {
      place = found->second;
    }
  }
  GraphID id = GraphID::make();
  out.push_back(GraphChange::nodeCreated(id, eventType.id, std::move(values)));
  if (place) {
    if (auto relation = locationRelation(graph.graph(), eventType.id)) {
      out.push_back(edge(relation->id, id, *place));
    }
  }
  out.push_back(edge(contains->id, board.id, id));
}

}  // namespace

std::vector<GraphChange> DemoData::events(const OvraGraph& graph, Date now,
                                          const Calendar& calendar) {
  std::vector<GraphChange> out;
  auto eventTypes = graph.graph().typesWithRole("event");
  if (eventTypes.empty()) return out;
  std::vector<Date> starts;
  for (const Event& event : kEvents) starts.push_back(startOf(event, now, calendar));
  Places places;
  planPlaces(graph, places, out);
  planLinks(graph, places, out);
  // starts was filled from kEvents in the same order, so one index fits both.
  for (std::size_t i = 0; i < std::size(kEvents); ++i) {
    planEvent(graph, eventTypes.front(), kEvents[i], starts[i], places, out);
  }
  return out;
}

}  // namespace ovra
