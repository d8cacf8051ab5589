/*
 * Turns the binding of a task to a window into graph changes and reads such a binding back. The
 * two directions differ in strictness: bindZone runs failedCheck and throws on bad input, while
 * zoneBinding accepts whatever is stored and replaces odd values through durationRead, repeatRead
 * and timesRead. Both need the relation that zoneRelation finds, since its id selects the task's
 * outgoing edges, and both take the first of those edges as the binding. Planned changes list edge
 * removals first and the node patch last.
 */
#include "zones/zone_binding.h"

#include <cmath>
#include <limits>

#include "graph/meta.h"
#include "json/hashing.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/time_zone.h"
#include "zones/moment_text.h"

namespace ovra {

namespace zone_repeat {

std::string_view rawValue(ZoneRepeat mode) {
  switch (mode) {
    case ZoneRepeat::once:
      return "once";
    case ZoneRepeat::each:
      return "each";
    case ZoneRepeat::weekly:
      return "weekly";
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer; it
  // reads as once, the same fallback repeatRead uses.
  return "once";
}

// Searches through rawValue, so the two directions cannot drift apart, but a new mode is found
// here only once it is also in allCases. Unlike repeatRead, an unknown text is reported as absent
// instead of becoming once.
std::optional<ZoneRepeat> fromRawValue(std::string_view text) {
  for (ZoneRepeat mode : allCases) {
    if (rawValue(mode) == text) return mode;
  }
  return std::nullopt;
}

}  // namespace zone_repeat

// Mixes the same five fields that the defaulted operator== compares. A new field could be left out
// at the cost of more collisions, but nothing that operator== ignores may be mixed in, or equal
// bindings could hash differently.
std::size_t ZoneBinding::hash() const {
  std::size_t seed = zone.hash();
  hashing::combine(seed, hashing::ofDouble(duration));
  hashing::combine(seed, static_cast<std::size_t>(repeatMode));
  hashing::combine(seed, static_cast<std::size_t>(timesPerWeek));
  hashing::combine(seed, hashing::ofOptionalDate(since));
  return seed;
}

namespace {

using System = Markup::System;

constexpr double kDefaultMinutes = 30;
constexpr double kShortestSeconds = 60;

// True when `id` is a live node whose type is live and carries the role.
bool isLiveWithRole(const OvraGraph& graph, const GraphID& id, std::string_view role) {
  std::optional<Node> node = graph.graph().node(id);
  return node && graph.has(*node, role);
}

// The first check of bindZone that fails, in the order the errors rank.
std::optional<ZoneError::Kind> failedCheck(const OvraGraph& graph, const GraphID& task,
                                           const GraphID& zone, bool hasRelation,
                                           std::int64_t minutes, ZoneRepeat repeat,
                                           std::int64_t timesPerWeek) {
  // bindZone relies on this chain: when it returns nothing, the task node and the relation are
  // known to exist, and bindZone dereferences both without testing again.
  if (!isLiveWithRole(graph, task, Role::task)) return ZoneError::Kind::noTask;
  if (!isLiveWithRole(graph, zone, Role::zone)) return ZoneError::Kind::noZone;
  if (!hasRelation) return ZoneError::Kind::noRelation;
  if (minutes < 1 || minutes > 1440) return ZoneError::Kind::badDuration;
  if (repeat == ZoneRepeat::weekly && (timesPerWeek < 1 || timesPerWeek > 7)) {
    return ZoneError::Kind::badTimes;
  }
  return std::nullopt;
}

JSONObject bindingPatch(std::int64_t minutes, ZoneRepeat repeat, std::int64_t timesPerWeek) {
  JSONObject patch;
  patch.set(System::zoneMinutes, JSONValue(minutes));
  patch.set(System::zoneRepeat, JSONValue(zone_repeat::rawValue(repeat)));
  // The key is set in every mode so that a count from an earlier weekly binding does not survive:
  // going from weekly with 3 to each overwrites the 3 with null.
  patch.set(System::zoneTimes, repeat == ZoneRepeat::weekly ? JSONValue(timesPerWeek) : JSONValue());
  return patch;
}

// "_zoneTimes" as a count: truncated toward zero; not a finite number within
// the 64-bit range, or below 2, gives 1.
std::int64_t timesRead(const JSONValue* value) {
  std::optional<double> number = value != nullptr ? value->number() : std::nullopt;
  if (!number || !std::isfinite(*number)) return 1;
  const double whole = std::trunc(*number);
  // The upper bound is 2^63, the first double too large for the 64-bit result; casting it or
  // anything above would be undefined. So 3.9 gives 3 and 1.9 gives 1, while 12 stays 12: the
  // limit of 7 is applied when binding, not when reading.
  if (whole < 2 || whole >= 9223372036854775808.0) return 1;
  return static_cast<std::int64_t>(whole);
}

double durationRead(const JSONValue* value) {
  std::optional<double> minutes = value != nullptr ? value->number() : std::nullopt;
  // 45 minutes give 2700 s, a missing value 1800 s, and 0.5 minutes give 30 s, which the next line
  // raises to 60. There is no upper cap: a stored 2000 reads as 120000 s although bindZone would
  // refuse it.
  const double seconds = (minutes ? *minutes : kDefaultMinutes) * 60;
  return seconds >= kShortestSeconds ? seconds : kShortestSeconds;  // NaN gives 60 too
}

ZoneRepeat repeatRead(const JSONValue* value) {
  const std::string* text = value != nullptr ? value->string() : nullptr;
  if (text != nullptr && *text == "each") return ZoneRepeat::each;
  if (text != nullptr && *text == "weekly") return ZoneRepeat::weekly;
  return ZoneRepeat::once;
}

}  // namespace

std::optional<RelationInfo> zoneRelation(const OvraGraph& graph) {
  for (RelationInfo& relation : graph.graph().relations()) {
    // The match is moved out of the list being walked, so relations() has to hand over a list of
    // its own; moving out of a shared one would gut the catalog's entry.
    if (relation.key == "zone" && Meta::isAnyType(relation)) return std::move(relation);
  }
  return std::nullopt;
}

std::vector<GraphChange> bindZone(const OvraGraph& graph, const GraphID& task, const GraphID& zone,
                                  std::int64_t minutes, ZoneRepeat repeat, std::int64_t timesPerWeek,
                                  Date at) {
  std::optional<RelationInfo> relation = zoneRelation(graph);
  if (std::optional<ZoneError::Kind> failed =
          failedCheck(graph, task, zone, relation.has_value(), minutes, repeat, timesPerWeek)) {
    throw ZoneError(*failed);
  }

  const std::vector<Edge> current = graph.graph().outgoing(task, relation->id);
  const bool keep = !current.empty() && current.front().to == zone;
  // Only the presence of the key counts. A stored start that does not parse is therefore kept on
  // rebinding to the same window, and zoneBinding goes on answering with the edge's creation time.
  const bool writesSince = !keep || !graph.graph().node(task)->values.contains(System::zoneSince);
  // A start that would not read back is never written: nothing is planned.
  std::optional<std::string> since = writesSince ? momentText(at) : std::nullopt;
  // An empty result can only mean this case, because a finished plan holds at least the node patch
  // and a failed check throws.
  if (writesSince && !since) return {};
  std::vector<GraphChange> changes;
  // Index 0 is spared only when it already leads to the window. With edges to A and then B,
  // binding to A removes the second edge and creates none; binding to B removes both and creates a
  // new one, since a later edge is not what readers take as the binding.
  for (std::size_t i = keep ? 1 : 0; i < current.size(); ++i) {
    changes.push_back(GraphChange::edgeRemoved(current[i].id));
  }
  if (!keep) {
    changes.push_back(GraphChange::edgeCreated(GraphID::make(), relation->id, task, zone, JSONObject()));
  }
  JSONObject patch = bindingPatch(minutes, repeat, timesPerWeek);
  // When the start is kept, the key is left out of the patch altogether; setting it to null would
  // erase the start.
  if (since) patch.set(System::zoneSince, JSONValue(std::move(*since)));
  changes.push_back(GraphChange::nodePatched(task, std::move(patch)));
  return changes;
}

std::vector<GraphChange> unbindZone(const OvraGraph& graph, const GraphID& task) {
  std::optional<RelationInfo> relation = zoneRelation(graph);
  if (!relation) return {};
  const std::vector<Edge> edges = graph.graph().outgoing(task, relation->id);
  // Binding values on a task without a zone edge are left as they are; zoneBinding ignores them
  // because it requires an edge too.
  if (edges.empty()) return {};
  std::vector<GraphChange> changes;
  for (const Edge& edge : edges) changes.push_back(GraphChange::edgeRemoved(edge.id));
  JSONObject patch;
  patch.set(System::zoneMinutes, JSONValue());
  patch.set(System::zoneRepeat, JSONValue());
  patch.set(System::zoneTimes, JSONValue());
  patch.set(System::zoneSince, JSONValue());
  changes.push_back(GraphChange::nodePatched(task, std::move(patch)));
  return changes;
}

std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task) {
  return zoneBinding(graph, task, TimeZone::current());
}

std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task,
                                       const TimeZone& zone) {
  return zoneBinding(graph, task, zone, zoneRelation(graph));
}

// The other two overloads end here. The relation must come from the same graph, as its id is used
// to look up the edges.
std::optional<ZoneBinding> zoneBinding(const OvraGraph& graph, const GraphID& task, const TimeZone& zone,
                                       const std::optional<RelationInfo>& relation) {
  if (!relation) return std::nullopt;
  std::optional<Node> node = graph.graph().node(task);
  if (!node) return std::nullopt;
  const std::vector<Edge> edges = graph.graph().outgoing(task, relation->id);
  if (edges.empty()) return std::nullopt;
  ZoneBinding binding;
  binding.zone = edges.front().to;
  binding.duration = durationRead(node->values.get(System::zoneMinutes));
  binding.repeatMode = repeatRead(node->values.get(System::zoneRepeat));
  binding.timesPerWeek = timesRead(node->values.get(System::zoneTimes));
  binding.since = TaskDate::date(node->values.get(System::zoneSince), zone).value_or(edges.front().createdAt);
  return binding;
}

std::vector<GraphID> zoneTasks(const OvraGraph& graph) {
  std::optional<RelationInfo> relation = zoneRelation(graph);
  if (!relation) return {};
  std::vector<GraphID> tasks;
  for (const Edge& edge : graph.graph().edgesOfType(relation->id)) {
    // Only the source node's existence is tested, not its role, so a listed id need not be of a
    // task type.
    if (graph.graph().node(edge.from)) tasks.push_back(edge.from);
  }
  return tasks;
}

}  // namespace ovra
