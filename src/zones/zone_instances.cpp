#include "zones/zone_instances.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "board/rhythm.h"
#include "model/ovra_graph.h"
#include "zones/instance_builder.h"
#include "zones/zone_binding.h"
#include "zones/zone_days.h"
#include "zones/zone_facts.h"

namespace ovra {

namespace {

// The windows' days shared by the tasks of one call, one memo per window.
class SharedDays {
 public:
  SharedDays(const ScheduleBook& book, const Calendar& calendar) : book_(book), calendar_(calendar) {}

  std::shared_ptr<ZoneDays> of(const GraphID& window) {
    std::shared_ptr<ZoneDays>& days = byWindow_[window];
    if (!days) days = std::make_shared<ZoneDays>(book_, ScheduleBook::ZoneSet{window}, calendar_);
    return days;
  }

 private:
  const ScheduleBook& book_;
  const Calendar& calendar_;
  std::unordered_map<GraphID, std::shared_ptr<ZoneDays>, GraphIDHash> byWindow_;
};

// The instances of one task with its binding read and the book chosen.
std::vector<ZoneInstance> instancesOf(const OvraGraph& graph, const GraphID& task, ZoneBinding binding,
                                      const DateInterval& in, Date now, const ScheduleBook& book,
                                      const Calendar& calendar, SharedDays* shared) {
  if (!book.zone(binding.zone)) return {};
  std::shared_ptr<ZoneDays> days = shared != nullptr ? shared->of(binding.zone) : nullptr;
  const InstanceBuilder builder{task,     std::move(binding), zoneFacts(graph, task, calendar.timeZone()),
                                book,     now,                calendar,
                                std::move(days)};
  return builder.instances(in);
}

ScheduleBook bookOrGraphs(const OvraGraph& graph, const std::optional<ScheduleBook>& book) {
  return book ? *book : ScheduleBook(graph, std::nullopt);
}

}  // namespace

std::vector<ZoneInstance> zoneInstances(const OvraGraph& graph, const GraphID& task, const DateInterval& in,
                                        Date now, const std::optional<ScheduleBook>& book,
                                        const Calendar& calendar) {
  std::optional<ZoneBinding> binding = zoneBinding(graph, task, calendar.timeZone());
  if (!binding) return {};
  return instancesOf(graph, task, std::move(*binding), in, now, bookOrGraphs(graph, book), calendar, nullptr);
}

std::vector<ZoneInstance> zoneInstances(const OvraGraph& graph, const DateInterval& in, Date now,
                                        const std::optional<ScheduleBook>& book, const Calendar& calendar) {
  const ScheduleBook chosen = bookOrGraphs(graph, book);
  SharedDays shared(chosen, calendar);
  std::vector<ZoneInstance> all;
  for (const GraphID& task : zoneTasks(graph)) {
    std::optional<ZoneBinding> binding = zoneBinding(graph, task, calendar.timeZone());
    if (!binding) continue;
    std::vector<ZoneInstance> some =
        instancesOf(graph, task, std::move(*binding), in, now, chosen, calendar, &shared);
    all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  std::stable_sort(all.begin(), all.end(), [](const ZoneInstance& a, const ZoneInstance& b) {
    if (a.occurrence.start() != b.occurrence.start()) return a.occurrence.start() < b.occurrence.start();
    return a.id() < b.id();
  });
  return all;
}

}  // namespace ovra
