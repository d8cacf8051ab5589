/*
 * Plans changes to a node's stored time without performing them. Each move finds the task node,
 * reads its span through the key pair its role selects, decides on new ends and lets patchOf()
 * turn them into one patch. An empty list stands for every refusal, whether the node does not
 * qualify, the change is too small or a time cannot be written. unplan() stands apart: it skips
 * the role check and works on the plan keys alone.
 */
#include "zones/plan_edits.h"

#include <cmath>
#include <string>
#include <string_view>

#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/calendar.h"
#include "platform/time_zone.h"
#include "zones/calendar_item.h"
#include "zones/moment_text.h"

namespace ovra {

namespace {

constexpr double kDefaultLength = 3600;
constexpr std::int32_t kDefaultHour = 10;

struct KeyPair {
  std::string_view start;
  std::string_view end;
};

KeyPair keys(const OvraGraph& graph, const Node& node) {
  if (graph.has(node, Role::event)) return {EventField::startAt, EventField::endAt};
  return {Markup::System::planStart, Markup::System::planEnd};
}

// A live node whose type exists and has the role "task": the nodes the moves
// act on.
std::optional<Node> movable(const OvraGraph& graph, const GraphID& id) {
  std::optional<Node> node = graph.graph().node(id);
  if (!node || !graph.has(*node, Role::task)) return std::nullopt;
  return node;
}

// One patch of the given ends; nothing when a time has no moment text.
std::vector<GraphChange> patchOf(const GraphID& id, const KeyPair& pair, std::optional<Date> start,
                                 std::optional<Date> end) {
  // An end that is not given is left out of the patch, so its stored value stays. If one given end
  // has no text, the whole patch is dropped, so a plan is never half moved.
  JSONObject values;
  for (auto [key, date] : {std::pair{pair.start, start}, std::pair{pair.end, end}}) {
    if (!date) continue;
    std::optional<std::string> text = momentText(*date);
    if (!text) return {};
    values.set(key, JSONValue(std::move(*text)));
  }
  return {GraphChange::nodePatched(id, std::move(values))};
}

bool withinOneSecond(Date a, Date b) { return std::abs(a - b) < 1; }

}  // namespace

PlanSpan span(const OvraGraph& graph, const Node& node) { return span(graph, node, TimeZone::current()); }

PlanSpan span(const OvraGraph& graph, const Node& node, const TimeZone& zone) {
  const KeyPair pair = keys(graph, node);
  return {TaskDate::date(node.values.get(pair.start), zone), TaskDate::date(node.values.get(pair.end), zone)};
}

std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date at) {
  std::optional<Node> node = movable(graph, id);
  if (!node) return {};
  const PlanSpan stored = span(graph, *node);
  // Stored texts hold whole seconds, so a move from 10:00:00 to 10:00:00.7 would only write the
  // same text again.
  if (stored.start && withinOneSecond(at, *stored.start)) return {};
  double length = kDefaultLength;
  // A plan from 09:00 to 10:30 moved to 14:00 ends at 15:30. A missing end, or one not after the
  // start, leaves the default length.
  if (stored.start && stored.end && *stored.end - *stored.start > 0) length = *stored.end - *stored.start;
  return patchOf(id, keys(graph, *node), at, at + length);
}

std::vector<GraphChange> schedule(const OvraGraph& graph, const GraphID& id, Date on, const Calendar& calendar) {
  std::optional<Node> node = movable(graph, id);
  if (!node) return {};
  const PlanSpan stored = span(graph, *node);
  std::int32_t hour = kDefaultHour;
  std::int32_t minute = 0;
  if (stored.start) {
    const DateFields fields = calendar.fields(*stored.start);
    hour = fields.hour;
    minute = fields.minute;
  }
  // Seconds are zeroed, so a start at 09:30:45 dropped on its own day moves to 09:30:00, which is
  // a real change. If the calendar finds no such time, `on` itself is used.
  const Date target = calendar.bySettingTime(hour, minute, 0, on).value_or(on);
  return schedule(graph, id, target);
}

std::vector<GraphChange> setStart(const OvraGraph& graph, const GraphID& id, Date to) {
  std::optional<Node> node = movable(graph, id);
  if (!node) return {};
  const PlanSpan stored = span(graph, *node);
  if (!stored.start || withinOneSecond(to, *stored.start)) return {};
  const bool endUsable = stored.end && *stored.end > *stored.start;
  const Date end = endUsable ? *stored.end : *stored.start + kDefaultLength;
  // Written as a negated comparison so that a NaN, which passes the one-second test above, is
  // refused too.
  if (!(to < end)) return {};
  // A usable end is left out and stays as stored. With a start at 10:00 and no end, moving to
  // 10:30 also writes 11:00, so the effective end does not drift with the start.
  return patchOf(id, keys(graph, *node), to, endUsable ? std::nullopt : std::optional<Date>(end));
}

std::vector<GraphChange> setEnd(const OvraGraph& graph, const GraphID& id, Date to) {
  std::optional<Node> node = movable(graph, id);
  if (!node) return {};
  const PlanSpan stored = span(graph, *node);
  // The negation refuses a NaN as well as a time at or before the start.
  if (!stored.start || !(to > *stored.start)) return {};
  return patchOf(id, keys(graph, *node), std::nullopt, to);
}

std::vector<GraphChange> unplan(const OvraGraph& graph, const GraphID& id) {
  std::optional<Node> node = graph.graph().node(id);
  // Only the start key is consulted: a node that has just the end key is left alone, while one
  // with just the start key gets both set to null.
  if (!node || !node->values.contains(Markup::System::planStart)) return {};
  JSONObject values;
  values.set(Markup::System::planStart, JSONValue());
  values.set(Markup::System::planEnd, JSONValue());
  return {GraphChange::nodePatched(id, std::move(values))};
}

}  // namespace ovra
