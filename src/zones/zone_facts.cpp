#include "zones/zone_facts.h"

#include <string_view>

#include "model/markup.h"
#include "model/ovra_graph.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "zones/day_key.h"
#include "zones/moment_text.h"

namespace ovra {

std::optional<ZoneFacts> ZoneFactMap::facts(const GraphID& task) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = facts_.find(task);
  if (found == facts_.end()) return std::nullopt;
  return found->second;
}

void ZoneFactMap::store(const GraphID& task, ZoneFacts facts) {
  std::lock_guard<std::mutex> guard(lock_);
  facts_[task] = std::move(facts);
}

RevisionCache<std::shared_ptr<ZoneFactMap>>& zoneFactCache() {
  static RevisionCache<std::shared_ptr<ZoneFactMap>> cache(2);
  return cache;
}

namespace {

// The task's facts straight from the graph.
ZoneFacts parseZoneFacts(const OvraGraph& graph, const GraphID& task, const TimeZone& zone) {
  ZoneFacts facts;
  std::optional<Node> node = graph.graph().node(task);
  if (!node) return facts;
  constexpr std::string_view prefix = Markup::System::zoneFactPrefix;
  for (const JSONObject::Entry& entry : node->values) {
    if (!entry.key.starts_with(prefix)) continue;
    if (std::optional<ZoneFact> fact = ZoneFact::fromJSON(entry.value, zone)) {
      facts.insert_or_assign(entry.key.substr(prefix.size()), std::move(*fact));
    }
  }
  return facts;
}

// The revision's map, stored empty at once on a miss.
std::shared_ptr<ZoneFactMap> revisionMap(const OvraGraph& graph, const TimeZone& zone) {
  RevisionKey key = RevisionKey::of(graph, zone.identifier());
  if (std::optional<std::shared_ptr<ZoneFactMap>> hit = zoneFactCache().cached(key)) return *hit;
  auto map = std::make_shared<ZoneFactMap>();
  zoneFactCache().store(std::move(key), map);
  return map;
}

// True when every moment of the fact has a text that reads back.
bool writable(const ZoneFact& fact) {
  for (const std::optional<Date>& moment : {fact.at, fact.start, fact.end}) {
    if (moment && !momentText(*moment)) return false;
  }
  return true;
}

}  // namespace

ZoneFacts zoneFacts(const OvraGraph& graph, const GraphID& task) {
  return zoneFacts(graph, task, TimeZone::current());
}

ZoneFacts zoneFacts(const OvraGraph& graph, const GraphID& task, const TimeZone& zone) {
  std::shared_ptr<ZoneFactMap> map = revisionMap(graph, zone);
  if (std::optional<ZoneFacts> known = map->facts(task)) return std::move(*known);
  ZoneFacts parsed = parseZoneFacts(graph, task, zone);
  map->store(task, parsed);
  return parsed;
}

std::vector<GraphChange> setZoneFact(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                     const std::optional<ZoneFact>& fact) {
  if (!graph.graph().node(task) || (fact && !writable(*fact))) return {};
  JSONObject patch;
  patch.set(Markup::System::zoneFactKey(key), fact ? fact->json() : JSONValue());
  return {GraphChange::nodePatched(task, std::move(patch))};
}

std::vector<GraphChange> completeInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                          Date at) {
  ZoneFacts facts = zoneFacts(graph, task);
  auto found = facts.find(key);
  ZoneFact fact = found != facts.end() ? found->second : ZoneFact{};
  fact.state = ZoneFact::State::done;
  fact.at = at;
  return setZoneFact(graph, task, key, fact);
}

std::vector<GraphChange> skipInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                      Date at) {
  return setZoneFact(graph, task, key, ZoneFact{ZoneFact::State::skipped, at, {}, {}, {}});
}

std::vector<GraphChange> moveInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                      Date to, Date at, const Calendar& calendar) {
  if (!momentText(to)) return {};
  return setZoneFact(graph, task, key,
                     ZoneFact{ZoneFact::State::moved, at, DayKey::string(to, calendar), {}, {}});
}

std::vector<GraphChange> pinInstance(const OvraGraph& graph, const GraphID& task, const std::string& key,
                                     Date start, Date end, Date at, const Calendar& calendar) {
  if (!(end > start)) return {};
  return setZoneFact(graph, task, key,
                     ZoneFact{ZoneFact::State::pinned, at, DayKey::string(start, calendar), start, end});
}

}  // namespace ovra
