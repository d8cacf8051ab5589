#include "zones/zone_journal.h"

#include <algorithm>

#include "board/rhythm.h"
#include "json/hashing.h"
#include "model/ovra_graph.h"
#include "zones/zone_facts.h"
#include "zones/zone_instances.h"

namespace ovra {

namespace {

using Kind = ZoneJournalEntry::Kind;
using StatusKind = ZoneInstance::Status::Kind;

// When an instance that is not open was done or skipped.
Date entryTime(const OvraGraph& graph, const ZoneInstance& instance, const Calendar& calendar) {
  const Date closing = instance.deadline();
  if (instance.isDone()) return instance.status.doneAt.value_or(closing);
  if (!instance.status.isExplicit) return closing;
  const ZoneFacts facts = zoneFacts(graph, instance.task, calendar.timeZone());
  const auto fact = facts.find(instance.key);
  return fact != facts.end() && fact->second.at ? *fact->second.at : closing;
}

std::string titleOf(const OvraGraph& graph, const GraphID& task) {
  const std::optional<Node> node = graph.graph().node(task);
  const JSONValue* title = node ? node->values.get("title") : nullptr;
  const std::string* text = title ? title->string() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

std::size_t ZoneJournalEntry::hash() const {
  std::size_t seed = hashing::ofDouble(at);
  hashing::combine(seed, task.hash());
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, zone.hash());
  hashing::combine(seed, hashing::ofText(zoneTitle));
  hashing::combine(seed, hashing::ofText(key));
  hashing::combine(seed, hashing::ofDouble(window.start));
  hashing::combine(seed, hashing::ofDouble(window.duration));
  hashing::combine(seed, static_cast<std::size_t>(kind.kind) * 2 + (kind.isExplicit ? 1 : 0));
  return seed;
}

std::vector<ZoneJournalEntry> zoneJournal(const OvraGraph& graph, const DateInterval& in, Date now,
                                          const std::optional<ScheduleBook>& book, const Calendar& calendar) {
  const ScheduleBook chosen = book ? *book : ScheduleBook(graph, std::nullopt);
  std::vector<ZoneJournalEntry> entries;
  for (const ZoneInstance& instance : zoneInstances(graph, in, now, chosen, calendar)) {
    if (instance.isOpen()) continue;
    const Date at = entryTime(graph, instance, calendar);
    if (!(at >= in.start && at <= in.end() && at <= now)) continue;
    entries.push_back(ZoneJournalEntry{
        at, instance.task, titleOf(graph, instance.task), instance.zone, instance.occurrence.title,
        instance.key, instance.occurrence.interval,
        instance.isDone() ? Kind::done() : Kind::skipped(instance.status.isExplicit)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const ZoneJournalEntry& a, const ZoneJournalEntry& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.id() < b.id();
  });
  return entries;
}

}  // namespace ovra
