/*
 * Turns the events of a board's journal into changes on the graph, which are returned to the
 * caller while the graph itself stays as it was. Each event goes through translate(), which picks
 * a branch by the kind of change and leaves shared work to patch(), referenceChanges(), retype()
 * or restoration(). A value is either plain and stored on the node, or a reference expressed as
 * edges, and isPlain() decides which. changes() applies each event's result to a working copy
 * before it translates the next, so the order of the events matters. Within one event the order
 * matters too: a node is created or restored before the edges that hang on it.
 */
#include "board/flow_translator.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <variant>

#include "graph/graph_error.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/role.h"
#include "model/task_date.h"

namespace ovra {

namespace {

using Values = std::map<std::string, JSONValue>;

// A property is a plain value (stored on the node) unless the type declares
// a relation of that key and its schema does not list the key as a property.
bool isPlain(const Graph& graph, const TypeInfo& type, std::string_view key) {
  // No relation of this key means there is nothing to link, so even a key the schema has never
  // heard of is stored on the node.
  if (graph.relationEdge(type.id, key) == nullptr) return true;
  // From here on the key names a relation. Without a schema object nothing can claim it as a
  // property, so it is a reference.
  if (!type.schema || type.schema->object() == nullptr) return false;
  const JSONValue* properties = type.schema->object()->get("properties");
  return properties != nullptr && properties->object() != nullptr && properties->object()->contains(key);
}

// The type key of an event that may name none: the board's default record
// type; the empty key when the board has no record type.
std::string typeKeyOf(const std::optional<std::string>& type, const Board& after) {
  if (type) return *type;
  // An event without a type on a board without types cannot be translated: this throws, with an
  // empty name in the error, before a default is asked for.
  if (after.types.types.empty()) throw OvraCoreError::unknownType("");
  return after.defaultTypeID();
}

JSONValue momentText(Date date) { return JSONValue(TaskDate::momentString(date)); }

// The earliest moment whose text reads back: 0001-01-01T00:00:00Z. The undo
// of a keep on a task that had none keeps it until the distant past (the
// start of year 1 in the Julian reckoning), which would be written as a year
// 0 that no reader accepts, so that every rebuilt board would still show the
// task kept. Earlier moments are written as this one: just as far past.
constexpr Date kEarliestReadable = -62135596800;

// The identifiers a reference value names: a text, or the texts of an array.
std::vector<GraphID> wantedTargets(const JSONValue& value) {
  // Order and duplicates are kept, and array elements that are not texts are skipped. A null, a
  // number or an object gives an empty list, which referenceChanges() takes as the wish to drop
  // every link of the key.
  std::vector<GraphID> result;
  if (const std::string* text = value.string()) {
    result.emplace_back(*text);
  } else if (const JSONValue::Array* array = value.array()) {
    for (const JSONValue& element : *array) {
      if (const std::string* text = element.string()) result.emplace_back(*text);
    }
  }
  return result;
}

// The restore of a removed task together with what its last removal took
// with it: the nodes and edges removed in the same batch (the run of events
// sharing the removal's moment) that hang below the task over containment.
std::vector<GraphChange> restoration(const Graph& graph, const GraphID& task) {
  // The task's own restore comes first and is returned even when nothing else can be found, so the
  // result is never empty.
  std::vector<GraphChange> result{GraphChange::nodeRestored(task)};
  const Node* node = graph.nodes().find(task);
  const Graph::PositionList* positions = graph.eventPositions(task);
  if (node == nullptr || !node->isRemoved() || positions == nullptr) return result;
  std::optional<std::size_t> removal;
  // Walks the positions from the last to the first: with three of them, i takes the values 2, 1,
  // 0. The first hit is the removal that counts, and earlier ones were undone before it.
  for (std::size_t i = positions->size(); i-- > 0;) {
    if (graph.events()[(*positions)[i]].change().kind() == GraphChange::Kind::nodeRemoved) {
      removal = (*positions)[i];
      break;
    }
  }
  if (!removal) return result;
  const EventLog& events = graph.events();
  Date moment = events[*removal].at();
  // Widens from the removal in both directions while the moment stays the same. With moments 5, 7,
  // 7, 7, 9 and the removal at index 2, first becomes 1 and last becomes 3.
  std::size_t first = *removal;
  while (first > 0 && events[first - 1].at() == moment) --first;
  std::size_t last = *removal;
  while (last + 1 < events.size() && events[last + 1].at() == moment) ++last;

  std::vector<GraphID> nodes;
  std::vector<GraphID> edges;
  // Starts with the task in it, since its restore is already in the result and must not be added a
  // second time.
  std::unordered_set<GraphID, GraphIDHash> seen{task};
  for (std::size_t i = first; i <= last; ++i) {
    const GraphChange& change = events[i].change();
    const GraphID& subject = change.subject();
    if (!seen.insert(subject).second) continue;
    if (change.kind() == GraphChange::Kind::nodeRemoved) {
      const Node* removed = graph.nodes().find(subject);
      // Only what is still removed now is a candidate: a node brought back since that batch needs
      // no restore.
      if (removed != nullptr && removed->isRemoved()) nodes.push_back(subject);
    } else if (change.kind() == GraphChange::Kind::edgeRemoved) {
      const Edge* removed = graph.edges().find(subject);
      if (removed != nullptr && removed->isRemoved()) edges.push_back(subject);
    }
  }
  // Leaves before the graph is copied below, which is the costly step, when the task was removed
  // alone.
  if (nodes.empty() && edges.empty()) return result;

  // Which of them hang below the task: restore all on a scratch copy and
  // look at the task's descendants there.
  Graph scratch = graph;
  // A change the scratch graph refuses is passed over: the copy only serves to answer what lies
  // below the task, and one refusal must not stop the others from being tried.
  auto tryApply = [&](GraphChange change) {
    try {
      scratch.apply(GraphEvent(moment, std::move(change)));
    } catch (const GraphError&) {
    }
  };
  // The task, then the nodes, then the edges: the descendants can only be walked once both the
  // nodes and the edges between them are live again.
  tryApply(GraphChange::nodeRestored(task));
  for (const GraphID& id : nodes) tryApply(GraphChange::nodeRestored(id));
  for (const GraphID& id : edges) tryApply(GraphChange::edgeRestored(id));
  std::unordered_set<GraphID, GraphIDHash> below{task};
  for (const Node* descendant : scratch.descendantNodes(task)) below.insert(descendant->id);
  for (const GraphID& id : nodes) {
    if (below.contains(id)) result.push_back(GraphChange::nodeRestored(id));
  }
  for (const GraphID& id : edges) {
    const Edge* edge = graph.edges().find(id);
    // One end below the task is enough, so a link between a restored descendant and a node
    // elsewhere comes back too. The lookup cannot give null here, because only edges found above
    // were collected.
    if (below.contains(edge->from) || below.contains(edge->to)) result.push_back(GraphChange::edgeRestored(id));
  }
  return result;
}

}  // namespace

std::vector<GraphChange> OvraGraph::changes(std::span<const JournalEvent> events, const GraphID& on,
                                            const Board& after, const std::optional<GraphID>& target) const {
  // `to` is the board that receives new tasks and notes, while `on` stays the scope whose ranks
  // and limits are changed.
  GraphID to = target ? *target : defaultTarget(on);
  // The copy takes the changes as they are made. An event that adds a task and a later one that
  // patches it work together only because the patch is translated against this copy, where the
  // task exists.
  OvraGraph working(graph_);
  std::vector<GraphChange> result;
  for (const JournalEvent& event : events) {
    std::vector<GraphChange> part = working.translate(event.change, on, to, after);
    for (const GraphChange& change : part) {
      try {
        working.graph_.apply(GraphEvent(event.at, change));
      } catch (const GraphError&) {
        // Kept in the result all the same: the caller's perform decides.
      }
    }
    // Moved out only after the loop above has applied the part, since moving empties its elements.
    result.insert(result.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return result;
}

// Reads the graph and returns the changes for one event. Kinds that need a board, a type or a
// containment relation throw when it is missing, whereas those that go through patch() return
// nothing for a node that is absent or removed.
std::vector<GraphChange> OvraGraph::translate(const Change& change, const GraphID& on, const GraphID& target,
                                              const Board& after) const {
  auto item = [](const UUID& id) { return GraphID(id); };
  return std::visit(
      [&](const auto& c) -> std::vector<GraphChange> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Change::Added>) {
          std::optional<Node> board = graph_.node(target);
          if (!board) throw OvraCoreError::unknownBoard(target.rawValue());
          std::string key = typeKeyOf(c.type, after);
          std::optional<TypeInfo> taskType;
          for (TypeInfo& type : taskTypes(target)) {
            if (type.key == key) {
              taskType = std::move(type);
              break;
            }
          }
          // A key that matches none of the target's task types falls back to the default type, so
          // the task is still added. It throws only when there is no default either.
          if (!taskType) taskType = defaultTaskType(target);
          if (!taskType) throw OvraCoreError::unknownType(key);
          // The board's type must have a containment relation to the task's type, or the new node
          // could not be placed on the board.
          std::optional<RelationInfo> holds = containment(board->type, taskType->id);
          if (!holds) throw OvraCoreError::unknownType(key);

          JSONObject values{{"title", JSONValue(c.title)}, {"stage", stage::json(Stage::queue)}};
          // References are set aside because their edges start at the new node and so must follow
          // its creation. The pointers stay valid: they point into the event's own values, which
          // are not changed here.
          std::vector<const Values::value_type*> references;
          if (c.values) {
            for (const auto& entry : *c.values) {
              if (entry.second.isNull()) continue;
              if (isPlain(graph_, *taskType, entry.first)) {
                values.set(entry.first, entry.second);
              } else {
                references.push_back(&entry);
              }
            }
          }
          GraphID id = item(c.id);
          std::vector<GraphChange> result{
              GraphChange::nodeCreated(id, taskType->id, std::move(values)),
              GraphChange::edgeCreated(GraphID::make(), holds->id, target, id, JSONObject())};
          // Appended last, after the node and the edge that puts it on the board.
          for (const Values::value_type* entry : references) {
            std::vector<GraphChange> edges = referenceChanges(id, *taskType, entry->first, entry->second);
            result.insert(result.end(), edges.begin(), edges.end());
          }
          return result;
        } else if constexpr (std::is_same_v<T, Change::Retyped>) {
          std::string key = typeKeyOf(c.type, after);
          GraphID id = item(c.id);
          // The types offered are those of the board the task really sits on, the first parent
          // with the board role. The target serves only when no such parent is found.
          GraphID board = target;
          for (const Node* parent : graph_.parentNodes(id)) {
            std::optional<TypeInfo> type = graph_.type(parent->type);
            if (type && type->has(Role::board)) {
              board = parent->id;
              break;
            }
          }
          for (const TypeInfo& type : taskTypes(board)) {
            if (type.key == key) return retype(id, type.id);
          }
          // Unlike an added task, a retyped one has no fallback: an unknown key throws rather than
          // giving the task a type nobody asked for.
          throw OvraCoreError::unknownType(key);
        } else if constexpr (std::is_same_v<T, Change::Patched>) {
          return patch(item(c.id), c.values);
        } else if constexpr (std::is_same_v<T, Change::Renamed>) {
          return patch(item(c.id), Values{{"title", JSONValue(c.title)}});
        } else if constexpr (std::is_same_v<T, Change::Described>) {
          // Empty notes become null, which patch() writes only if the node has notes stored.
          return patch(item(c.id), Values{{"notes", c.notes.empty() ? JSONValue() : JSONValue(c.notes)}});
        } else if constexpr (std::is_same_v<T, Change::Moved>) {
          GraphID id = item(c.id);
          std::optional<Node> node = graph_.node(id);
          if (!node) throw OvraCoreError::unknownItem(c.id);
          Values values{{"stage", JSONValue(stage::rawValue(c.to))}};
          // Adds a null only for a key the node has, so the patch names no key that was absent
          // already.
          auto clear = [&](std::string_view key) {
            if (node->values.contains(key)) values.insert_or_assign(std::string(key), JSONValue());
          };
          if (c.to != Stage::waiting) {
            clear("waitingFor");
            clear("checkAt");
          }
          // A keep ends with any move, whatever the stage moved to.
          clear(Markup::System::keptUntil);
          // Going back to the queue forgets the start. Any other stage leaves a stored start
          // alone, and when there is none takes the one the board shows after the events, so that
          // it is kept on the node.
          if (c.to == Stage::queue) {
            clear(Markup::System::startedAt);
          } else if (!node->values.contains(Markup::System::startedAt)) {
            auto found = after.items().find(c.id);
            if (found != after.items().end() && found->second.startedAt) {
              values.insert_or_assign(std::string(Markup::System::startedAt), momentText(*found->second.startedAt));
            }
          }
          return patch(id, values, c.reason);
        } else if constexpr (std::is_same_v<T, Change::Started>) {
          return patch(item(c.id), Values{{std::string(Markup::System::startedAt), momentText(c.at)}});
        } else if constexpr (std::is_same_v<T, Change::Removed>) {
          return graph_.removal(item(c.id));
        } else if constexpr (std::is_same_v<T, Change::Restored>) {
          return restoration(graph_, item(c.id));
        } else if constexpr (std::is_same_v<T, Change::Ranked>) {
          // The rank belongs to the edge that holds the task in the scope `on`, not to the task,
          // so the edge is what gets patched.
          std::optional<Edge> membership = membershipInScope(item(c.id), on);
          if (!membership) throw OvraCoreError::unknownItem(c.id);
          return {GraphChange::edgePatched(membership->id, JSONObject{{std::string(Markup::System::rank), JSONValue(c.rank)}})};
        } else if constexpr (std::is_same_v<T, Change::Waiting>) {
          // Both keys are always passed, so a wait without a text or a check date clears what an
          // earlier wait left. The stage is not touched.
          return patch(item(c.id), Values{{"waitingFor", c.what.empty() ? JSONValue() : JSONValue(c.what)},
                                          {"checkAt", c.checkAt ? momentText(*c.checkAt) : JSONValue()}});
        } else if constexpr (std::is_same_v<T, Change::Commented>) {
          GraphID id = item(c.id);
          std::optional<Node> node = graph_.node(id);
          std::vector<TypeInfo> commentTypes = graph_.typesWithRole(Role::comment);
          // A missing node, a graph without a comment type and, below, a node type that cannot
          // contain comments all end in the same error.
          if (!node || commentTypes.empty()) throw OvraCoreError::unknownItem(c.id);
          std::optional<RelationInfo> holds = containment(node->type, commentTypes.front().id);
          if (!holds) throw OvraCoreError::unknownItem(c.id);
          GraphID comment = GraphID::make();
          return {GraphChange::nodeCreated(comment, commentTypes.front().id, JSONObject{{"text", JSONValue(c.text)}}),
                  GraphChange::edgeCreated(GraphID::make(), holds->id, id, comment, JSONObject())};
        } else if constexpr (std::is_same_v<T, Change::Noted>) {
          std::optional<Node> board = graph_.node(target);
          std::vector<TypeInfo> noteTypes = graph_.typesWithRole(Role::note);
          // The error names the board even when it is the note type that is missing.
          if (!board || noteTypes.empty()) throw OvraCoreError::unknownBoard(target.rawValue());
          std::optional<RelationInfo> holds = containment(board->type, noteTypes.front().id);
          if (!holds) throw OvraCoreError::unknownBoard(target.rawValue());
          GraphID note = GraphID::make();
          return {GraphChange::nodeCreated(note, noteTypes.front().id, JSONObject{{"text", JSONValue(c.text)}}),
                  GraphChange::edgeCreated(GraphID::make(), holds->id, target, note, JSONObject())};
        } else if constexpr (std::is_same_v<T, Change::Kept>) {
          // The later of the two moments is written: a date two days before the limit,
          // -62135769600, becomes -62135596800, and any later date passes unchanged.
          return patch(item(c.id), Values{{std::string(Markup::System::keptUntil),
                                           momentText(std::max(c.until, kEarliestReadable))}});
        } else {
          // Every other kind has its branch above, so a new kind of change stops the build here
          // until it gets one.
          static_assert(std::is_same_v<T, Change::LimitsChanged>);
          // Limits go on the scope itself, not on the target board, and are written without
          // comparing them to the stored ones.
          return {GraphChange::nodePatched(on, JSONObject{{std::string(Markup::System::limits), c.limits.json()}})};
        }
      },
      change.value());
}

// Reduces the wanted values to what differs from the node. An absent or removed node, or one whose
// type is unknown, gives no changes and no error.
std::vector<GraphChange> OvraGraph::patch(const GraphID& node, const Values& values,
                                          const std::optional<std::string>& note) const {
  const Node* found = graph_.nodes().find(node);
  if (found == nullptr || found->isRemoved()) return {};
  std::optional<TypeInfo> type = graph_.type(found->type);
  if (!type) return {};
  JSONObject changed;
  std::vector<GraphChange> result;
  for (const auto& [key, value] : values) {
    if (isPlain(graph_, *type, key)) {
      const JSONValue* current = found->values.get(key);
      // An absent key counts as null. Null for an absent key is therefore no change, null for a
      // stored \"a\" is one, and \"a\" for a stored \"a\" is not.
      if (current == nullptr ? !value.isNull() : !(*current == value)) changed.set(key, value);
    } else {
      std::vector<GraphChange> edges = referenceChanges(node, *type, key, value);
      result.insert(result.end(), edges.begin(), edges.end());
    }
  }
  // The node's patch goes before the edges. The note travels on it alone, so without a changed
  // plain value there is no note in the result.
  if (!changed.isEmpty()) result.insert(result.begin(), GraphChange::nodePatched(node, std::move(changed), note));
  return result;
}

// Compares the links the node has under this key with the wanted ones and returns the difference.
// With links to A and B and a value naming B and C, A's edge is removed, B's stays as it is and C
// gets a new one.
std::vector<GraphChange> OvraGraph::referenceChanges(const GraphID& node, const TypeInfo& type, std::string_view key,
                                                     const JSONValue& value) const {
  std::vector<RelationInfo> candidates;
  for (RelationInfo& relation : graph_.relationsFrom(type.id)) {
    // One key may have several relations, each to another target type, so all are collected.
    // Containment is left out: setting a reference must never move a node out of its place.
    if (relation.key == key && !relation.contains) candidates.push_back(std::move(relation));
  }
  if (candidates.empty()) return {};
  std::vector<GraphID> wanted = wantedTargets(value);
  std::unordered_set<GraphID, GraphIDHash> linked;
  std::vector<GraphChange> result;
  for (const RelationInfo& relation : candidates) {
    for (const Edge& edge : graph_.outgoing(node, relation.id)) {
      if (std::find(wanted.begin(), wanted.end(), edge.to) != wanted.end()) {
        linked.insert(edge.to);
      } else {
        result.push_back(GraphChange::edgeRemoved(edge.id));
      }
    }
  }
  for (const GraphID& target : wanted) {
    if (linked.contains(target)) continue;
    const Node* targetNode = graph_.nodes().find(target);
    // Targets that do not exist or are removed are dropped silently, as are those below whose type
    // no candidate relation leads to.
    if (targetNode == nullptr || targetNode->isRemoved()) continue;
    for (const RelationInfo& relation : candidates) {
      if (relation.to == targetNode->type) {
        result.push_back(GraphChange::edgeCreated(GraphID::make(), relation.id, node, target, JSONObject()));
        break;
      }
    }
  }
  return result;
}

// Edges are tied to relations between given types, so a new type means replacing them by edges of
// the relation with the same key on the new type. Where the new type has none, the link is lost.
std::vector<GraphChange> OvraGraph::retype(const GraphID& node, const GraphID& type) const {
  const Node* found = graph_.nodes().find(node);
  if (found == nullptr || found->isRemoved() || found->type == type) return {};
  std::vector<GraphChange> removals;
  std::vector<GraphChange> creations;
  for (const Edge& edge : graph_.outgoing(node)) {
    std::optional<RelationInfo> relation = graph_.relation(edge.type);
    // An edge whose relation holds for any type fits the new type as well and keeps its identity.
    if (relation && Meta::isAnyType(*relation)) continue;
    removals.push_back(GraphChange::edgeRemoved(edge.id));
    if (!relation) continue;
    const Node* target = graph_.nodes().find(edge.to);
    if (target == nullptr || target->isRemoved()) continue;
    // For an edge from the node to itself the graph still gives the old type, so the new one is
    // used for the far end too.
    const GraphID& targetType = edge.to == node ? type : target->type;
    if (std::optional<RelationInfo> carried = graph_.relation(type, relation->key, targetType)) {
      // The replacement is a new edge with its own identifier that carries over the values of the
      // old one, such as a rank.
      creations.push_back(GraphChange::edgeCreated(GraphID::make(), carried->id, node, edge.to, edge.values));
    }
  }
  std::vector<GraphChange> incomingCreations;
  for (const Edge& edge : graph_.incoming(node)) {
    // An edge to itself was already dealt with among the outgoing ones and would otherwise be
    // removed twice.
    if (edge.from == node) continue;
    std::optional<RelationInfo> relation = graph_.relation(edge.type);
    if (relation && Meta::isAnyTarget(*relation)) continue;
    removals.push_back(GraphChange::edgeRemoved(edge.id));
    if (!relation) continue;
    const Node* source = graph_.nodes().find(edge.from);
    if (source == nullptr || source->isRemoved()) continue;
    if (std::optional<RelationInfo> carried = graph_.relation(source->type, relation->key, type)) {
      incomingCreations.push_back(GraphChange::edgeCreated(GraphID::make(), carried->id, edge.from, node, edge.values));
    }
  }
  // Old edges go first, then the type changes, then the new edges come: their relations fit the
  // node only once it has its new type.
  std::vector<GraphChange> result = std::move(removals);
  result.push_back(GraphChange::nodeRetyped(node, type));
  result.insert(result.end(), creations.begin(), creations.end());
  result.insert(result.end(), incomingCreations.begin(), incomingCreations.end());
  return result;
}

}  // namespace ovra
