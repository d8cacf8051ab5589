/*
 * Plans a whole schedule from a spec, and reads a stored one back into a spec. scheduleChanges
 * resolves types and containment through place, then lets planReplacements and planWindow append
 * to one change list and one issue list, and throws at the end if any issue was found. Ids are
 * made before the edges that use them, so a batch can link nodes it creates itself. scheduleSpec
 * goes the other way through ScheduleBook, turning ids into titles.
 */
#include "zones/schedule_planning.h"

#include <algorithm>
#include <iterator>

#include "board/rhythm.h"
#include "model/ovra_graph.h"
#include "model/role.h"
#include "platform/text.h"
#include "zones/schedule_field.h"

namespace ovra {

namespace {

using Problem = ScheduleIssue::Problem;

// A missing title or one that is not a string matches nothing, not even an empty title.
bool titled(const Node& node, std::string_view title) {
  const JSONValue* value = node["title"];
  return value != nullptr && value->string() != nullptr && text::canonicallyEqual(*value->string(), title);
}

// The types and relations needed to put a schedule with windows into one space. They belong
// together: holdsZone leads from this scheduleType to this zoneType.
struct Place {
  GraphID scheduleType;
  GraphID zoneType;
  RelationInfo holdsSchedule;
  RelationInfo holdsZone;
};

std::optional<Place> place(const OvraGraph& view, const GraphID& space) {
  const Graph& graph = view.graph();
  std::optional<Node> node = graph.node(space);
  if (!node) return std::nullopt;
  std::optional<TypeInfo> spaceType = graph.typeOf(space);
  if (!spaceType || !spaceType->has(Role::space)) return std::nullopt;
  std::vector<TypeInfo> scheduleTypes = graph.typesWithRole(Role::schedule);
  std::vector<TypeInfo> zoneTypes = graph.typesWithRole(Role::zone);
  // Guards the [0] accesses below; the first type of each role is the one used for new nodes.
  if (scheduleTypes.empty() || zoneTypes.empty()) return std::nullopt;
  std::optional<RelationInfo> holdsSchedule = view.containment(spaceType->id, scheduleTypes[0].id);
  std::optional<RelationInfo> holdsZone = view.containment(scheduleTypes[0].id, zoneTypes[0].id);
  // Both relations are required, so a space is refused when its schedules could not hold windows,
  // even if the spec lists none.
  if (!holdsSchedule || !holdsZone) return std::nullopt;
  return Place{scheduleTypes[0].id, zoneTypes[0].id, *holdsSchedule, *holdsZone};
}

// The issues a document of this spec would raise when read back: the spec
// may have been built in code, past the reader's checks.
std::vector<ScheduleIssue> readingIssues(const ScheduleSpec& spec) {
  try {
    // The parsed result is dropped; the round trip is made only for the ScheduleIssues it may
    // throw.
    ScheduleSpec::fromJSON(spec.json());
  } catch (const ScheduleIssues& issues) {
    return issues.problems();
  }
  return {};
}

void planReplacements(const OvraGraph& view, const ScheduleSpec& spec, const GraphID& schedule,
                      const GraphID& scheduleType, std::vector<GraphChange>& changes,
                      std::vector<ScheduleIssue>& issues) {
  // Read from the graph as it stands, where the new schedule does not exist yet, so a title equal
  // to its own can match only an older schedule.
  std::vector<Node> candidates = view.nodes(Role::schedule);
  for (const std::string& title : spec.replaces) {
    auto target = std::find_if(candidates.begin(), candidates.end(), [&](const Node& n) { return titled(n, title); });
    std::optional<RelationInfo> relation;
    if (target != candidates.end()) {
      relation = view.graph().relation(scheduleType, ScheduleField::replaces, target->type);
    }
    // Empty both when no schedule has the title and when no relation leads to its type; the two
    // cases give the same issue.
    if (!relation) {
      issues.push_back(ScheduleIssue{std::nullopt, spec.title, std::string(ScheduleField::replaces),
                                     Problem::unknownTarget(title)});
      continue;
    }
    changes.push_back(GraphChange::edgeCreated(GraphID::make(), relation->id, schedule, target->id, {}));
  }
}

}  // namespace

GraphID planWindow(const OvraGraph& graph, const ZoneSpec& spec, const GraphID& schedule,
                   const GraphID& zoneType, const RelationInfo& containment, std::span<const Node> candidates,
                   std::vector<GraphChange>& changes, std::vector<ScheduleIssue>& issues) {
  GraphID id = GraphID::make();
  // The node comes first because the edges after it refer to its id.
  changes.push_back(GraphChange::nodeCreated(id, zoneType, spec.values()));
  changes.push_back(GraphChange::edgeCreated(GraphID::make(), containment.id, schedule, id, {}));
  for (const std::string& title : spec.budget) {
    // Only the first match is tried. If a project and a space are both titled "Home", the project
    // comes first in budgetCandidates; should no budget relation reach its type, an issue is
    // raised without trying the space.
    auto target = std::find_if(candidates.begin(), candidates.end(), [&](const Node& n) { return titled(n, title); });
    std::optional<RelationInfo> relation;
    if (target != candidates.end()) relation = graph.graph().relation(zoneType, ScheduleField::budget, target->type);
    if (!relation) {
      issues.push_back(ScheduleIssue{std::nullopt, spec.title, std::string(ScheduleField::budget),
                                     Problem::unknownTarget(title)});
      // Going on lets one call report every bad title.
      continue;
    }
    changes.push_back(GraphChange::edgeCreated(GraphID::make(), relation->id, id, target->id, {}));
  }
  return id;
}

PlannedNode scheduleChanges(const OvraGraph& graph, const ScheduleSpec& spec, const GraphID& space) {
  std::optional<Place> where = place(graph, space);
  if (!where) {
    throw ScheduleIssues({ScheduleIssue{std::nullopt, spec.title, std::string(ScheduleField::schedules),
                                        Problem::unknownTarget(std::string(ScheduleField::schedules))}});
  }
  // Planning continues with these issues in hand, so the exception lists reading problems first,
  // then unknown replacements, then unknown budget titles.
  std::vector<ScheduleIssue> issues = readingIssues(spec);
  PlannedNode planned{GraphID::make(), {}};
  planned.changes.push_back(GraphChange::nodeCreated(planned.id, where->scheduleType, spec.values()));
  planned.changes.push_back(
      GraphChange::edgeCreated(GraphID::make(), where->holdsSchedule.id, space, planned.id, {}));
  planReplacements(graph, spec, planned.id, where->scheduleType, planned.changes, issues);
  // Gathered once and shared by all windows of the spec.
  std::vector<Node> candidates = budgetCandidates(graph);
  for (const ZoneSpec& zone : spec.zones) {
    planWindow(graph, zone, planned.id, where->zoneType, where->holdsZone, candidates, planned.changes, issues);
  }
  if (!issues.empty()) throw ScheduleIssues(std::move(issues));
  return planned;
}

std::optional<ScheduleSpec> scheduleSpec(const OvraGraph& graph, const GraphID& schedule) {
  std::optional<Node> node = graph.graph().node(schedule);
  if (!node || !graph.has(*node, Role::schedule)) return std::nullopt;
  ScheduleBook book(graph, std::nullopt);
  const Schedule* read = book.schedule(schedule);
  if (read == nullptr) return std::nullopt;
  auto titles = [&](const std::vector<GraphID>& ids) {
    std::vector<std::string> out;
    for (const GraphID& id : ids) {
      std::optional<Node> target = graph.graph().node(id);
      // A target that is gone or has no title is left out, so the list can be shorter than the
      // ids.
      if (std::optional<std::string> title = target ? target->string("title") : std::nullopt) out.push_back(*title);
    }
    return out;
  };
  ScheduleSpec spec{.title = read->title, .color = read->color, .recurrence = read->recurrence,
                    .replaces = titles(read->replaces), .notes = node->string("notes")};
  for (const Zone& zone : read->zones) {
    spec.zones.push_back(ZoneSpec{.title = zone.title, .color = zone.ownColor, .start = zone.start, .end = zone.end,
                                  .recurrence = zone.recurrence, .budget = titles(zone.budget)});
  }
  return spec;
}

ScheduleBook schedules(const OvraGraph& graph, const std::optional<Rhythm>& rhythm) {
  return ScheduleBook(graph, rhythm);
}

// The order of projects, spaces, boards decides which node wins when titles coincide, since
// planWindow takes the first match.
std::vector<Node> budgetCandidates(const OvraGraph& graph) {
  std::vector<Node> out = graph.nodes(Role::project);
  for (std::string_view role : {Role::space, Role::board}) {
    std::vector<Node> more = graph.nodes(role);
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return out;
}

}  // namespace ovra
