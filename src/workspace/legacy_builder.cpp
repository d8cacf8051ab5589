// The legacy graph builder: the older records and board journals replayed
// into one new graph, change by change through the structural apply.
#include <algorithm>
#include <set>
#include <utility>

#include "board/board.h"
#include "board/flow_translator.h"
#include "graph/meta.h"
#include "graph/type_graph_document.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/ovra_graph_types.h"
#include "workspace/legacy_migration.h"

namespace ovra {

// Three keys are taken before any older type claims one, because markup() copies the base types
// "workspace", "comment" and "note" under those names. An older task type called "note" therefore
// has to end up under another key.
LegacyMigration::Builder::Builder(WorkspaceSchema schema, BoardCatalog catalog)
    : schema(std::move(schema)),
      catalog(std::move(catalog)),
      used{"workspace", "comment", "note"} {}

// Every graph change of the build passes through here, one event per change. A change the graph
// rejects costs only itself, and later changes still run, so callers cannot assume that an applied
// change took effect. contain() and patch() look the node up again for that reason.
void LegacyMigration::Builder::apply(GraphChange change, Date at) {
  try {
    graph.apply(GraphEvent(at, std::move(change)));
  } catch (const GraphError&) {
    // Dropped: the older data may hold what the new graph cannot take.
  }
}

// Spaces live under an id derived by OvraGraph::spaceID, while other records keep their own id. A
// record whose kind is unknown is treated like the latter, so a space must have its kind passed in
// to be found.
GraphID LegacyMigration::Builder::nodeID(const std::string& id,
                                         std::optional<RecordKind> kind) const {
  if (kind == RecordKind::space) return OvraGraph::spaceID(id);
  return GraphID(id);
}

JSONObject LegacyMigration::Builder::object(const std::map<std::string, JSONValue>& values) {
  JSONObject result;
  for (const auto& [key, value] : values) result.set(key, value);  // std::map: ascending keys
  return result;
}

// Gives the containment edge only when both ends are in the graph and not removed, and when the
// type document has a relation of this key between their two types. Call it after the node's
// creation has been applied; if that creation was rejected, the lookup fails and no edge is
// attempted.
std::optional<GraphChange> LegacyMigration::Builder::contain(const GraphID& from, const GraphID& to,
                                                             std::string_view key) const {
  const Node* source = graph.nodes().find(from);
  const Node* target = graph.nodes().find(to);
  if (source == nullptr || target == nullptr || source->removedAt || target->removedAt) {
    return std::nullopt;
  }
  std::optional<RelationInfo> relation = graph.relation(source->type, key, target->type);
  if (!relation) return std::nullopt;
  return GraphChange::edgeCreated(GraphID::make(), relation->id, from, to, JSONObject());
}

// Collects the property names and outgoing relation keys of a type once and keeps them for later
// calls. An unknown type is remembered as well, as an empty entry that yields null, so a call made
// before the types are loaded would fix that answer until the cache is cleared.
const LegacyMigration::Builder::TypeShape* LegacyMigration::Builder::shape(const GraphID& type) {
  auto found = shapes_.find(type);
  if (found == shapes_.end()) {
    std::optional<TypeShape> made;
    if (std::optional<TypeInfo> info = graph.type(type)) {
      made.emplace();
      if (info->schema) {
        if (const JSONObject* schemaObject = info->schema->object()) {
          if (const JSONValue* properties = schemaObject->get("properties")) {
            if (const JSONObject* names = properties->object()) {
              for (const JSONObject::Entry& entry : *names) made->properties.insert(entry.key);
            }
          }
        }
      }
      for (const RelationInfo& relation : graph.relationsFrom(type)) made->relations.insert(relation.key);
    }
    found = shapes_.emplace(type, std::move(made)).first;
  }
  return found->second ? &*found->second : nullptr;
}

// Divides a record's values into those stored on the node, which are returned, and those that
// became relations, which are parked in `references` until build() has replayed everything.
// Without a known type nothing can be divided and all values are returned.
std::map<std::string, JSONValue> LegacyMigration::Builder::split(
    const std::map<std::string, JSONValue>& values, const GraphID& node,
    const std::optional<GraphID>& type) {
  if (!type) return values;
  const TypeShape* typeShape = shape(*type);
  if (typeShape == nullptr) return values;
  std::map<std::string, JSONValue> stay;
  for (const auto& [key, value] : values) {
    // A declared property wins over a relation of the same name. For example, "assignee" taken out
    // of the schema by markup() is no longer a property but matches a relation key, so it is
    // parked; a name that matches neither stays on the node.
    if (!typeShape->properties.contains(key)) {
      std::string relationKey = sanitize(key);
      if (typeShape->relations.contains(relationKey)) {
        // A later value for the same node and key replaces the earlier one, so only the final
        // state of a reference turns into edges, not its history.
        references[node][relationKey] = value;
        continue;
      }
    }
    stay.emplace(key, value);
  }
  return stay;
}

// A missing node ends the call before split(), so its reference values are not parked either. When
// every value was a reference, no empty patch is written.
void LegacyMigration::Builder::patch(const GraphID& node,
                                     const std::map<std::string, JSONValue>& values, Date at) {
  const Node* found = graph.nodes().find(node);
  if (found == nullptr) return;
  std::map<std::string, JSONValue> stay = split(values, node, found->type);
  if (stay.empty()) return;
  apply(GraphChange::nodePatched(node, object(stay)), at);
}

// Creates the nodes that come from the catalogue rather than from events: the root, then spaces,
// then boards. The order matters because contain() needs the parent in the graph already. It also
// needs the keys claimed by markup(); an entry whose type resolves to no key is left out.
void LegacyMigration::Builder::seed(Date at) {
  apply(GraphChange::nodeCreated(Markup::root, Meta::typeID("workspace"), JSONObject()), at);
  for (const SpaceInfo& space : catalog.spaces) {
    const GraphID node = OvraGraph::spaceID(space.id);
    std::optional<std::string> typeKey = key(RecordKind::space, space.type, std::nullopt);
    if (!typeKey) continue;
    JSONObject values;
    if (!space.name.empty()) values.set("title", space.name);
    apply(GraphChange::nodeCreated(node, Meta::typeID(*typeKey), std::move(values)), at);
    if (auto edge = contain(Markup::root, node, "spaces")) apply(std::move(*edge), at);
  }
  for (const BoardInfo& board : catalog.boards) {
    const SpaceInfo space = catalog.space(board);
    std::optional<std::string> typeKey = key(RecordKind::board, board.type, space.type);
    if (!typeKey) continue;
    JSONObject values;
    if (!board.name.empty()) values.set("title", board.name);
    // The board's default task type is stored as the new graph key, not as the older type id, so
    // it names a type that exists in the new graph.
    if (board.taskType) {
      if (auto taskKey = key(RecordKind::task, board.taskType, space.type)) {
        values.set(Markup::System::taskType, *taskKey);
      }
    }
    const GraphID node(board.id);
    apply(GraphChange::nodeCreated(node, Meta::typeID(*typeKey), std::move(values)), at);
    if (auto edge = contain(OvraGraph::spaceID(space.id), node, "boards")) apply(std::move(*edge), at);
  }
}

// Replays one record event. The kind seen at creation is kept in `kinds`, since later events carry
// only the id and nodeID() needs the kind to find a space.
void LegacyMigration::Builder::record(const RecordEvent& event) {
  const Date at = event.at;
  auto kindOf = [&](const std::string& id) -> std::optional<RecordKind> {
    auto found = kinds.find(id);
    if (found == kinds.end()) return std::nullopt;
    return found->second;
  };
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, RecordChange::Created>) {
          kinds[c.id] = c.kind;
          const GraphID node = nodeID(c.id, c.kind);
          if (c.kind == RecordKind::space || c.kind == RecordKind::task ||
              c.kind == RecordKind::board) {
            patch(node, c.values, at);  // those nodes come from the seed and the journals
            return;
          }
          std::optional<std::string> spaceType;
          if (c.space) {
            if (std::optional<SpaceInfo> space = catalog.space(*c.space)) spaceType = space->type;
          }
          std::optional<std::string> typeKey = key(c.kind, c.type, spaceType);
          if (!typeKey) return;
          const GraphID type = Meta::typeID(*typeKey);
          // split() runs against the type about to be given, because the node is not in the graph
          // yet and its type cannot be looked up there.
          std::map<std::string, JSONValue> stay = split(c.values, node, type);
          apply(GraphChange::nodeCreated(node, type, object(stay)), at);
          std::optional<GraphChange> edge;
          if (c.kind == RecordKind::project) {
            // A project without a space is placed in the main space.
            edge = contain(OvraGraph::spaceID(c.space ? *c.space : std::string(SpaceInfo::mainID)),
                           node, "projects");
          } else if (c.kind == RecordKind::person) {
            edge = contain(Markup::root, node, "people");
          } else if (c.kind == RecordKind::group) {
            edge = contain(Markup::root, node, "groups");
          }
          if (edge) apply(std::move(*edge), at);
        } else if constexpr (std::is_same_v<T, RecordChange::Patched>) {
          patch(nodeID(c.id, kindOf(c.id)), c.values, at);
        } else if constexpr (std::is_same_v<T, RecordChange::Retyped>) {
          std::optional<RecordKind> kind = kindOf(c.id);
          if (!kind) return;
          const GraphID node = nodeID(c.id, kind);
          const OvraGraph view(graph);
          std::optional<std::string> spaceType;
          // The event does not name the project's space, so its type is found through the
          // project's present parent in the graph. For other kinds, or a project with no such
          // parent, the space type stays empty and key() resolves it by its own fallback.
          if (*kind == RecordKind::project && graph.node(node)) {
            if (std::optional<Node> parent = view.parent(node, "space")) {
              if (auto space = catalog.space(OvraGraph::spaceKey(parent->id))) spaceType = space->type;
            }
          }
          std::optional<std::string> typeKey = key(*kind, c.type, spaceType);
          if (!typeKey) return;
          for (GraphChange& change : view.retype(node, Meta::typeID(*typeKey))) {
            apply(std::move(change), at);
          }
        } else if constexpr (std::is_same_v<T, RecordChange::Removed>) {
          apply(GraphChange::nodeRemoved(nodeID(c.id, kindOf(c.id))), at);
        } else {
          apply(GraphChange::nodeRestored(nodeID(c.id, kindOf(c.id))), at);
        }
      },
      event.change.value());
}

// Rewrites a journal change from older type ids to graph keys and parks its reference values, so
// that the board and the translator see only names the new graph knows. Changes other than adding,
// retyping and patching pass through as they are.
Change LegacyMigration::Builder::map(const Change& change, const std::string& board) {
  std::optional<std::string> spaceType;
  std::optional<std::string> boardTaskType;
  if (std::optional<BoardInfo> info = catalog.board(board)) {
    spaceType = catalog.space(*info).type;
    boardTaskType = info->taskType;
  }
  // A task without a type of its own has its board's default type; a board
  // whose task schema was folded into another type keeps it that way.
  auto typeKey = [&](const std::optional<std::string>& type) {
    return key(RecordKind::task, type ? type : boardTaskType, spaceType);
  };
  if (const auto* added = change.as<Change::Added>()) {
    const GraphID node(added->id);
    std::optional<std::string> k = typeKey(added->type);
    std::optional<GraphID> type;
    if (k) type = Meta::typeID(*k);
    std::map<std::string, JSONValue> stay =
        split(added->values ? *added->values : Change::Values{}, node, type);
    std::optional<Change::Values> values;
    // Values stay absent when nothing is left after the split, rather than becoming an empty map.
    if (!stay.empty()) values = std::move(stay);
    return Change::Added{added->id, added->title, std::move(values), std::move(k)};
  }
  if (const auto* retyped = change.as<Change::Retyped>()) {
    return Change::Retyped{retyped->id, typeKey(retyped->type)};
  }
  if (const auto* patched = change.as<Change::Patched>()) {
    const GraphID node(patched->id);
    std::optional<GraphID> type;
    // A patch carries no type, so the type comes from the task's node as the replay has left it.
    // If the node is missing, the values pass through undivided.
    if (const Node* found = graph.nodes().find(node)) type = found->type;
    return Change::Patched{patched->id, split(patched->values, node, type)};
  }
  return change;
}

// Runs in a fixed order: types, seeded catalogue nodes, the merged timeline, then the parked
// references. Each stage relies on the nodes and keys of the one before.
Graph LegacyMigration::Builder::build(const std::vector<RecordEvent>& records,
                                      const std::map<std::string, std::vector<JournalEvent>>& journals,
                                      Date now) {
  // Besides returning the document, this call fills `keys`, which key() reads during seeding and
  // replay. It has to come before both.
  const JSONValue document = markup();
  graph = Graph();
  shapes_.clear();
  std::vector<GraphChange> typeChanges;
  try {
    typeChanges = TypeGraphDocument::changes(document, graph, false);
  } catch (const GraphError&) {
    // A rejected document leaves the graph without types; the build goes on.
  }
  for (GraphChange& change : typeChanges) apply(std::move(change), Meta::origin);

  std::optional<Date> first;
  std::optional<Date> last;
  // Tracks the earliest and latest moment over all events given. Seeding uses the earliest, so no
  // catalogue node is younger than an event about it; the references use the latest. With no
  // events both fall back to `now`.
  auto see = [&](Date at) {
    if (!first || at < *first) first = at;
    if (!last || at > *last) last = at;
  };
  for (const RecordEvent& event : records) see(event.at);
  for (const auto& [board, events] : journals) {
    for (const JournalEvent& event : events) see(event.at);
  }
  seed(first.value_or(now));

  // The timeline: records first, then each catalogue board's journal, each
  // in file order; a stable sort by moment keeps that order among equals.
  struct Step {
    Date at;
    const RecordEvent* record;
    const std::string* board;
    const JournalEvent* journal;
  };
  // Steps hold pointers into `records` and `journals`, so neither may change while the timeline is
  // in use. Exactly one of `record` and `journal` is set in each step.
  std::vector<Step> timeline;
  timeline.reserve(records.size());
  for (const RecordEvent& event : records) timeline.push_back(Step{event.at, &event, nullptr, nullptr});
  std::set<std::string, std::less<>> visited;
  for (const BoardInfo& info : catalog.boards) {
    // A board listed twice has one journal: replaying it twice would double
    // its comments and notes.
    if (!visited.insert(info.id).second) continue;
    auto found = journals.find(info.id);
    if (found == journals.end()) continue;
    for (const JournalEvent& event : found->second) {
      timeline.push_back(Step{event.at, nullptr, &found->first, &event});
    }
  }
  // With a record and a journal event both at moment 10, the record comes first because it was
  // pushed first. An unstable sort could put the journal event ahead of the record it builds on.
  std::stable_sort(timeline.begin(), timeline.end(),
                   [](const Step& a, const Step& b) { return a.at < b.at; });

  std::unordered_map<std::string, Board> boards;
  for (const Step& step : timeline) {
    if (step.record != nullptr) {
      record(*step.record);
      continue;
    }
    const std::string& boardID = *step.board;
    const GraphID boardNode(boardID);
    // A board's state is set up at its first journal event, with the task types the graph then
    // offers. The default type is taken only if it belongs to that set.
    auto state = boards.find(boardID);
    if (state == boards.end()) {
      const OvraGraph view(graph);
      TypeSet types = view.taskSet(boardNode);
      std::optional<std::string> defaultType;
      if (std::optional<TypeInfo> type = view.defaultTaskType(boardNode); type && types.find(type->key)) {
        defaultType = type->key;
      }
      state = boards.emplace(boardID, Board({}, std::move(types), std::move(defaultType))).first;
    }
    // map() must run before the board applies the event, since the board's type set is made of
    // graph keys. The translation below is then given the board's state with the event already
    // included.
    const JournalEvent mapped(step.journal->at, map(step.journal->change, boardID));
    state->second.apply(mapped);
    // One event at a time: its translation against the graph as it stands is
    // what changes() would give, without the scratch copy that it applies
    // the changes to (a board's default target is the board itself).
    std::vector<GraphChange> changes;
    try {
      changes = OvraGraph(graph).translate(mapped.change, boardNode, boardNode, state->second);
    } catch (const OvraCoreError&) {
      // The board keeps the event; only its graph changes are lost.
    } catch (const GraphError&) {
    }
    for (GraphChange& change : changes) apply(std::move(change), step.journal->at);
  }

  const Date referencesAt = last.value_or(now);
  // References wait until here so that they can point at records created later in the timeline. A
  // node whose type cannot be found, for instance because its creation was rejected, is skipped
  // with all its values.
  for (const auto& [node, values] : references) {
    std::optional<TypeInfo> type = graph.typeOf(node);
    if (!type) continue;
    const OvraGraph view(graph);  // every pair of a node against the graph before its edges
    std::vector<GraphChange> changes;
    for (const auto& [key, value] : values) {
      std::vector<GraphChange> part = view.referenceChanges(node, *type, key, value);
      changes.insert(changes.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
    }
    for (GraphChange& change : changes) apply(std::move(change), referencesAt);
  }
  return graph;
}

}  // namespace ovra
