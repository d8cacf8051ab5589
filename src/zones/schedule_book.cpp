/*
 * Reads the schedule and window nodes of a graph into typed schedules plus a list of issues, then
 * indexes them for lookup by id. BookReader walks the schedules in sorted order, and for each one
 * checks the values, follows its edges and reads its child windows; ValueCheck and the time
 * helpers append to the same issue list as they go, so the list follows the reading order. The
 * finished lists go to the second ScheduleBook constructor, which builds the indexes and freezes
 * everything in shared immutable data. Lookups return pointers into that data.
 */
#include "zones/schedule_book.h"

#include <algorithm>

#include "board/rhythm.h"
#include "json/hashing.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "model/tint.h"
#include "platform/text.h"
#include "zones/day_key.h"
#include "zones/schedule_field.h"
#include "zones/schedule_value_checks.h"

namespace ovra {

namespace {

using Problem = ScheduleIssue::Problem;
using IDSet = std::unordered_set<GraphID, GraphIDHash>;

std::string titleOf(const Node& node) { return node.string("title").value_or(""); }

// The value checks of one schedule or window node, in a fixed order.
class ValueCheck {
 public:
  // Keeps references to the node, title and issue list, so a checker must not outlive them; the
  // callers create one and run it within a single statement.
  ValueCheck(const Node& node, const std::string& title, std::vector<ScheduleIssue>& issues)
      : node_(node), title_(title), issues_(issues) {}

  // Only reports. The values themselves are read separately by Recurrence::fromValues, which
  // silently drops what is flagged here.
  void run() {
    if (title_.empty()) add("title", Problem::missingTitle());
    for (std::string_view key : {ScheduleField::from, ScheduleField::until, ScheduleField::anchor}) {
      // An absent field is no issue, since all three days are optional.
      if (const JSONValue* value = node_[key]) {
        if (auto text = schedule_checks::dayProblem(*value)) add(key, Problem::badDay(*text));
      }
    }
    checkOrder();
    checkElements(ScheduleField::weekdays, schedule_checks::weekdayProblem, Problem::badWeekday);
    checkElements(ScheduleField::except, schedule_checks::dayProblem, Problem::badDay);
    checkEveryWeeks();
  }

 private:
  void add(std::string_view field, Problem problem) {
    issues_.push_back(ScheduleIssue{node_.id, title_, std::string(field), std::move(problem)});
  }

  void checkOrder() {
    std::optional<std::string> from = node_.string(ScheduleField::from);
    std::optional<std::string> until = node_.string(ScheduleField::until);
    // The order is tested only for two valid keys, as text order means date order only then; an
    // invalid one has already been reported by the loop in run(). Equal days pass and make a
    // one-day range.
    if (from && until && DayKey::isValid(*from) && DayKey::isValid(*until) && *until < *from) {
      add(ScheduleField::from, Problem::fromAfterUntil());
    }
  }

  template <class Check, class Make>
  void checkElements(std::string_view key, Check check, Make make) {
    const JSONValue* value = node_[key];
    if (value == nullptr) return;
    // Adds one issue per failing element, so two bad names in one array give two issues on the
    // same field. `check` returns the text to show for a bad element, or nothing for a good one,
    // and `make` wraps that text into the problem.
    for (const JSONValue& element : schedule_checks::elements(*value)) {
      if (std::optional<std::string> text = check(element)) add(key, make(*text));
    }
  }

  void checkEveryWeeks() {
    const JSONValue* value = node_[ScheduleField::everyWeeks];
    if (value == nullptr) return;
    std::optional<std::int64_t> weeks = schedule_checks::weekCount(*value);
    // The second branch asks only whether a reference day is stored, not whether it reads. An
    // invalid anchor is thus reported once, as a bad day, and not again as a missing anchor.
    if (!weeks) {
      add(ScheduleField::everyWeeks, Problem::badEveryWeeks());
    } else if (*weeks > 1 && node_[ScheduleField::anchor] == nullptr &&
               node_[ScheduleField::from] == nullptr) {
      add(ScheduleField::everyWeeks, Problem::everyWeeksNeedsAnchor());
    }
  }

  const Node& node_;
  const std::string& title_;
  std::vector<ScheduleIssue>& issues_;
};

// One window time; "start" may not be 24:00, "end" may.
std::optional<ClockTime> windowTime(const Node& node, std::string_view key, const std::string& title,
                                    std::vector<ScheduleIssue>& issues) {
  const JSONValue* value = node[key];
  if (value == nullptr) {
    issues.push_back(ScheduleIssue{node.id, title, std::string(key), Problem::missingTime()});
    return std::nullopt;
  }
  if (const std::string* text = value->string()) {
    std::optional<ClockTime> time = ClockTime::parse(*text);
    // A start of 24:00 parses but fails this test and falls through to the bad-time issue below,
    // as does text that does not parse or a value that is not text.
    if (time && (key == ScheduleField::end || time->minutes() < ClockTime::kEndOfDay)) return time;
  }
  issues.push_back(ScheduleIssue{node.id, title, std::string(key),
                                 Problem::badTime(schedule_checks::shown(*value))});
  return std::nullopt;
}

struct WindowTimes {
  ClockTime start;
  ClockTime end;
};

std::optional<WindowTimes> windowTimes(const Node& node, const std::string& title,
                                       std::vector<ScheduleIssue>& issues) {
  // Both times are read before either result is tested, so a window with two defects reports both.
  std::optional<ClockTime> start = windowTime(node, ScheduleField::start, title, issues);
  std::optional<ClockTime> end = windowTime(node, ScheduleField::end, title, issues);
  if (!start || !end) return std::nullopt;
  // Equal times have to be refused here because Zone::crossesMidnight() is true for start >= end:
  // 09:00 to 09:00 would otherwise pass as a window running into the next day. 22:00 to 06:00 is
  // kept and does cross midnight.
  if (*start == *end) {
    issues.push_back(ScheduleIssue{node.id, title, std::string(ScheduleField::end), Problem::emptyWindow()});
    return std::nullopt;
  }
  return WindowTimes{*start, *end};
}

// Presence is enough, even if the value does not read. Such a window gets a rule whose unreadable
// conditions are unset.
bool hasOwnRule(const Node& node) {
  return std::any_of(ScheduleField::condition.begin(), ScheduleField::condition.end(),
                     [&](std::string_view key) { return node[key] != nullptr; });
}

// Edges name their relation by id, not by key, so the ids are collected once and each edge then
// costs one set lookup. Several relations sharing the key are all accepted.
IDSet relationsWithKey(const Graph& graph, std::string_view key) {
  IDSet out;
  for (const RelationInfo& relation : graph.relations()) {
    if (relation.key == key) out.insert(relation.id);
  }
  return out;
}

// Reads the schedules of a graph into a list of schedules and issues.
class BookReader {
 public:
  explicit BookReader(const OvraGraph& graph)
      : graph_(graph),
        replaces_(relationsWithKey(graph.graph(), ScheduleField::replaces)),
        budget_(relationsWithKey(graph.graph(), ScheduleField::budget)) {}

  void read(std::vector<Schedule>& schedules, std::vector<ScheduleIssue>& issues) {
    for (const Node& node : byCreation(graph_.nodes(Role::schedule))) {
      schedules.push_back(schedule(node, issues));
    }
    // Has to run after the schedules, because reading them fills placed_ with every window found
    // under one. What is left over belongs to no schedule.
    for (const Node& node : graph_.nodes(Role::zone)) {
      if (placed_.contains(node.id)) continue;
      issues.push_back(ScheduleIssue{node.id, titleOf(node), std::nullopt, Problem::zoneWithoutSchedule()});
    }
  }

 private:
  // Sorts by creation time, then title, then id; the id settles ties between schedules with the
  // same time and title, which keeps the book order independent of the graph's node order.
  static std::vector<Node> byCreation(std::vector<Node> nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
      if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
      int order = text::compareCanonical(titleOf(a), titleOf(b));
      if (order != 0) return order < 0;
      return a.id < b.id;
    });
    return nodes;
  }

  Schedule schedule(const Node& node, std::vector<ScheduleIssue>& issues) {
    Schedule out{.id = node.id, .title = titleOf(node)};
    ValueCheck(node, out.title, issues).run();
    // Must be set before the windows are read, since zone() passes it on as the fallback for
    // windows without a colour of their own.
    out.color = schedule_checks::color(node[Tint::field]);
    for (const Edge& edge : graph_.graph().outgoing(node.id)) {
      if (!replaces_.contains(edge.type)) continue;
      if (edge.to == node.id) {
        issues.push_back(ScheduleIssue{node.id, out.title, std::string(ScheduleField::replaces),
                                       Problem::replacesItself()});
      } else {
        // The target is kept without checking that it exists, unlike the budget targets in zone().
        out.replaces.push_back(edge.to);
      }
    }
    for (const Node& window : graph_.children(node.id, Role::zone)) {
      // Marked before the window is read, so one that is dropped for bad times is not also
      // reported as lacking a schedule.
      placed_.insert(window.id);
      if (std::optional<Zone> zone = this->zone(window, out, issues)) out.zones.push_back(std::move(*zone));
    }
    if (std::optional<Node> space = graph_.parent(node.id, Role::space)) out.space = space->id;
    out.recurrence = Recurrence::fromValues(node.values);
    return out;
  }

  std::optional<Zone> zone(const Node& node, const Schedule& schedule, std::vector<ScheduleIssue>& issues) {
    std::string title = titleOf(node);
    ValueCheck(node, title, issues).run();
    std::optional<WindowTimes> times = windowTimes(node, title, issues);
    if (!times) return std::nullopt;
    // Stays absent when the node stores no condition field, which leaves the days entirely to the
    // schedule's rule.
    std::optional<Recurrence> rule;
    if (hasOwnRule(node)) rule = Recurrence::fromValues(node.values);
    std::vector<GraphID> budget;
    for (const Edge& edge : graph_.graph().outgoing(node.id)) {
      // Targets whose node the graph does not hold are left out, so a window whose targets are all
      // gone does not count as a budget window.
      if (budget_.contains(edge.type) && graph_.graph().node(edge.to)) budget.push_back(edge.to);
    }
    return Zone(node.id, schedule.id, std::move(title), schedule_checks::color(node[Tint::field]),
                schedule.color, times->start, times->end, std::move(rule), std::move(budget));
  }

  const OvraGraph& graph_;
  IDSet replaces_;
  IDSet budget_;
  IDSet placed_;
};

}  // namespace

// The parameter ownColor has been moved from by the time `color` is set, hence this->ownColor.
// This relies on ownColor being declared before color in Zone, since members are initialised in
// declaration order.
Zone::Zone(GraphID id, GraphID schedule, std::string title, std::optional<std::string> ownColor,
           std::optional<std::string> color, ClockTime start, ClockTime end,
           std::optional<Recurrence> recurrence, std::vector<GraphID> budget)
    : id(std::move(id)),
      schedule(std::move(schedule)),
      title(std::move(title)),
      ownColor(std::move(ownColor)),
      color(this->ownColor ? this->ownColor : std::move(color)),
      start(start),
      end(end),
      recurrence(std::move(recurrence)),
      budget(std::move(budget)) {}

std::size_t Zone::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, schedule.hash());
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(ownColor));
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, std::hash<ClockTime>()(start));
  hashing::combine(seed, std::hash<ClockTime>()(end));
  // Adding 1 keeps a present rule that hashes to 0 apart from an absent one, which contributes 0.
  // Schedule::hash() does the same for its space.
  hashing::combine(seed, recurrence ? recurrence->hash() + 1 : 0);
  for (const GraphID& target : budget) hashing::combine(seed, target.hash());
  return seed;
}

std::size_t Schedule::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(color));
  hashing::combine(seed, space ? space->hash() + 1 : 0);
  hashing::combine(seed, recurrence.hash());
  for (const GraphID& replaced : replaces) hashing::combine(seed, replaced.hash());
  for (const Zone& zone : zones) hashing::combine(seed, zone.hash());
  hashing::combine(seed, isBuiltIn ? 1 : 0);
  return seed;
}

ScheduleBook::ScheduleBook(const OvraGraph& graph, const std::optional<Rhythm>& rhythm) {
  std::vector<Schedule> schedules;
  std::vector<ScheduleIssue> issues;
  // Pushed before reading so that the built-in schedule stands first; the sort in BookReader
  // covers only the graph's own nodes.
  if (rhythm) schedules.push_back(workingHours(*rhythm));
  BookReader(graph).read(schedules, issues);
  *this = ScheduleBook(std::move(schedules), std::move(issues));
}

// Fills a mutable Data and hands it over as const at the end, so no copy of the book can see it
// change. If ids repeat, the later schedule or window takes the index entry, while the list keeps
// both.
ScheduleBook::ScheduleBook(std::vector<Schedule> schedules, std::vector<ScheduleIssue> issues) {
  auto data = std::make_shared<Data>();
  data->schedules = std::move(schedules);
  data->issues = std::move(issues);
  for (std::size_t i = 0; i < data->schedules.size(); ++i) {
    const Schedule& schedule = data->schedules[i];
    data->scheduleIndex.insert_or_assign(schedule.id, i);
    for (const Zone& zone : schedule.zones) data->zoneIndex.insert_or_assign(zone.id, zone);
    for (const GraphID& replaced : schedule.replaces) {
      // Inverts the edges: if A replaces B, then replacedBy[B] gains A. Walking the schedules by
      // index puts the replacers in book order. The self test matters for lists passed in
      // directly, as BookReader has already removed such entries.
      if (replaced != schedule.id) data->replacedBy[replaced].push_back(schedule.id);
    }
  }
  data_ = std::move(data);
}

Schedule ScheduleBook::workingHours(const Rhythm& rhythm) {
  Rhythm valid = rhythm.validated();
  ClockTime start = ClockTime::clamped(valid.workStartHour, 0);
  ClockTime end = ClockTime::clamped(valid.workEndHour, 0);
  Zone hours(workingHoursZoneID, workingHoursID, "Working Hours", std::nullopt, std::nullopt, start, end,
             std::nullopt, {});
  // The recurrence keeps its default, which matches every day, and the window has no rule of its
  // own.
  return Schedule{.id = workingHoursID, .title = "Working Hours", .zones = {hours}, .isBuiltIn = true};
}

// The pointer refers to the shared data and stays valid while any copy of this book lives.
const Zone* ScheduleBook::zone(const GraphID& id) const {
  auto found = data_->zoneIndex.find(id);
  return found == data_->zoneIndex.end() ? nullptr : &found->second;
}

const Schedule* ScheduleBook::schedule(const GraphID& id) const {
  auto found = data_->scheduleIndex.find(id);
  // The index holds positions in the schedules vector, which work as long as that vector is never
  // reordered after construction.
  return found == data_->scheduleIndex.end() ? nullptr : &data_->schedules[found->second];
}

std::vector<Zone> ScheduleBook::zones() const {
  std::vector<Zone> out;
  for (const Schedule& schedule : data_->schedules) out.insert(out.end(), schedule.zones.begin(), schedule.zones.end());
  return out;
}

// Returns copies in the same order as zones(), so the result may outlive the book.
std::vector<Zone> ScheduleBook::budgetZones() const {
  std::vector<Zone> out;
  for (const Schedule& schedule : data_->schedules) {
    std::copy_if(schedule.zones.begin(), schedule.zones.end(), std::back_inserter(out),
                 [](const Zone& zone) { return zone.isBudget(); });
  }
  return out;
}

}  // namespace ovra
