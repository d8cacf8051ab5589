#include "zones/zone_instances.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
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

// The builder of one task with its binding read and the book chosen; absent
// when the book does not hold the binding's window.
std::optional<InstanceBuilder> builderOf(const OvraGraph& graph, const GraphID& task, ZoneBinding binding,
                                         Date now, const ScheduleBook& book, const Calendar& calendar,
                                         SharedDays* shared) {
  if (!book.zone(binding.zone)) return std::nullopt;
  std::shared_ptr<ZoneDays> days = shared != nullptr ? shared->of(binding.zone) : nullptr;
  return InstanceBuilder{task, std::move(binding), zoneFacts(graph, task, calendar.timeZone()),
                         book, now,                calendar,
                         std::move(days)};
}

// One task's builder and the places of its instances (which may point into
// the builder's facts, so the two stay together).
struct TaskPlacements {
  InstanceBuilder builder;
  InstanceBuilder::Placements placements;
};

// The id text of an instance, task id "@" key, read in place.
struct IdText {
  std::string_view task;
  std::string_view key;

  std::size_t size() const { return task.size() + 1 + key.size(); }
  unsigned char operator[](std::size_t i) const {
    if (i < task.size()) return static_cast<unsigned char>(task[i]);
    return i == task.size() ? '@' : static_cast<unsigned char>(key[i - task.size() - 1]);
  }
  // The first eight bytes, big-endian, zeros past the end: when two of these
  // differ they order the texts as the texts do.
  std::uint64_t prefix() const {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < 8; ++i) out = (out << 8) | (i < size() ? (*this)[i] : 0);
    return out;
  }
};

// Text order of two id texts (bytes compared unsigned, as std::string
// compares) as <0, 0 or >0, without building them.
int compareIds(const IdText& a, const IdText& b) {
  if (a.task == b.task) return a.key.compare(b.key);
  const std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The instances of every task, sorted stably by the occurrence's start,
// ties by id: small entries are sorted (equal ones by their place in the
// listing, which keeps the sort stable) and each value is made once, in its
// place.
std::vector<ZoneInstance> sortedByStartThenId(const std::vector<TaskPlacements>& tasks) {
  struct Entry {
    Date start;
    std::uint64_t prefix;
    IdText id;
    std::size_t index;
    const TaskPlacements* task;
    const InstanceBuilder::Placements::Placement* place;
  };
  std::size_t count = 0;
  for (const TaskPlacements& task : tasks) count += task.placements.list().size();
  std::vector<Entry> entries;
  entries.reserve(count);
  for (const TaskPlacements& task : tasks) {
    for (const InstanceBuilder::Placements::Placement& place : task.placements.list()) {
      const IdText id{task.builder.task.rawValue(), place.home->key};
      entries.push_back(Entry{place.occurrence->start(), id.prefix(), id, entries.size(), &task, &place});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (const int order = compareIds(a.id, b.id); order != 0) return order < 0;
    return a.index < b.index;
  });
  std::vector<ZoneInstance> out;
  out.reserve(entries.size());
  for (const Entry& entry : entries) out.push_back(entry.task->builder.instance(*entry.place));
  return out;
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
  const std::optional<InstanceBuilder> builder =
      builderOf(graph, task, std::move(*binding), now, bookOrGraphs(graph, book), calendar, nullptr);
  return builder ? builder->instances(in) : std::vector<ZoneInstance>{};
}

std::vector<ZoneInstance> zoneInstances(const OvraGraph& graph, const DateInterval& in, Date now,
                                        const std::optional<ScheduleBook>& book, const Calendar& calendar) {
  const ScheduleBook chosen = bookOrGraphs(graph, book);
  SharedDays shared(chosen, calendar);
  const std::optional<RelationInfo> relation = zoneRelation(graph);
  const std::vector<GraphID> listed = zoneTasks(graph);
  std::vector<TaskPlacements> tasks;
  // Places point into their builder's facts, whose entries keep their
  // addresses when the builder moves into the list.
  tasks.reserve(listed.size());
  for (const GraphID& task : listed) {
    std::optional<ZoneBinding> binding = zoneBinding(graph, task, calendar.timeZone(), relation);
    if (!binding) continue;
    std::optional<InstanceBuilder> builder =
        builderOf(graph, task, std::move(*binding), now, chosen, calendar, &shared);
    if (!builder) continue;
    InstanceBuilder::Placements placements = builder->placements(in);
    tasks.push_back(TaskPlacements{std::move(*builder), std::move(placements)});
  }
  return sortedByStartThenId(tasks);
}

}  // namespace ovra
